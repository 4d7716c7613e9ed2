// The A/B slots through the processor's A, B and copy actions.

#include "support/HostSession.h"

#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

// Compares only the id, the first of each pair, so a parameter counts as held whatever value was
// stored with it; an empty slot holds nothing.
bool slotHolds (const tnui::ABState::Slot& slot, const juce::String& id)
{
    return std::any_of (slot.begin(), slot.end(), [&] (const auto& pair) { return pair.first == id; });
}

TEST (ABSlots, FirstSwitchToBStartsItFromTheCurrentSettingAndChangesNothing)
{
    TavrinMorvexProcessor processor;
    setPlain (processor, "dryWet", 70.0f);
    // Attached after the edit, so its change list covers only the switch that follows.
    HostRecorder host (processor);

    processor.selectABSlot (1);

    const auto ab = processor.getABState();
    EXPECT_EQ (ab.activeSlot, 1);
    EXPECT_TRUE (ab.slotValid[0] && ab.slotValid[1]);
    EXPECT_EQ (ab.slots[0], ab.slots[1]);
    // One entry fewer than the parameter count because bypass is left out. The check is fatal so
    // that front() and back() below never run on an empty slot.
    ASSERT_EQ (ab.slots[0].size(), (size_t) tnmx::kNumParameters - 1);
    EXPECT_FALSE (slotHolds (ab.slots[0], "bypass"));
    EXPECT_EQ (ab.slots[0].front().first, "preset"); // processor parameter order
    EXPECT_EQ (ab.slots[0].back().first, "particleElevation");
    EXPECT_TRUE (host.changes.empty());
}

TEST (ABSlots, SelectingTheActiveSlotDoesNothingAtAll)
{
    TavrinMorvexProcessor processor;
    processor.selectABSlot (0);
    processor.selectABSlot (-5); // folded to A
    const auto ab = processor.getABState();
    // Slot A is active from the start yet stays invalid and empty: selecting the slot already in
    // use captures nothing.
    EXPECT_FALSE (ab.slotValid[0]);
    EXPECT_TRUE (ab.slots[0].empty());
    EXPECT_EQ (ab.activeSlot, 0);
}

/** Every parameter equals the setting `expected` (normalised, host order). */
::testing::AssertionResult holdsSetting (TavrinMorvexProcessor& processor, const std::vector<float>& expected)
{
    const auto values = normalisedValues (processor);
    // The loop runs over the current values, so the expected list must come from the same call on
    // a processor and be at least as long.
    for (size_t i = 0; i < values.size(); ++i)
        if (std::abs (values[i] - expected[i]) > 1.0e-6f)
            return ::testing::AssertionFailure() << HostRecorder::idOf (processor, (int) i) << " is " << values[i]
                                                 << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

TEST (ABSlots, SwitchingBringsBackEachSlotsEdits)
{
    TavrinMorvexProcessor processor;
    setPlain (processor, "dryWet", 50.0f);
    const auto settingA = normalisedValues (processor);
    // B starts as a copy of A, so the two edits below are the only differences between the slots.
    processor.selectABSlot (7); // folded to B
    setPlain (processor, "dryWet", 50.3f); // a small difference must come back as exactly as a large one
    setPlain (processor, "tap3Gain", -30.0f);
    const auto settingB = normalisedValues (processor);

    HostRecorder host (processor);
    processor.selectABSlot (0);
    EXPECT_TRUE (holdsSetting (processor, settingA));
    // Going back to A moves dryWet from 50.3 to 50 and restores tap3Gain; rewriting equal values
    // too would make this count larger.
    ASSERT_EQ (host.changes.size(), 2u); // only what differs, each in its own gesture
    EXPECT_EQ (host.gestureBegins, 2);
    EXPECT_EQ (host.gestureEnds, 2);

    processor.selectABSlot (1);
    EXPECT_TRUE (holdsSetting (processor, settingB));
    processor.selectABSlot (0);
    EXPECT_TRUE (holdsSetting (processor, settingA));
}

TEST (ABSlots, CopyDuplicatesTheCurrentSettingWithoutChangingAnything)
{
    TavrinMorvexProcessor processor;
    processor.selectABSlot (1);
    // The round trip fills both slots before roomSize is edited, so the copy has to replace values
    // that are already stored.
    processor.selectABSlot (0);
    setPlain (processor, "roomSize", 30.0f);

    HostRecorder host (processor);
    processor.copyABSlot();
    EXPECT_TRUE (host.changes.empty());
    const auto ab = processor.getABState();
    EXPECT_EQ (ab.activeSlot, 0);
    EXPECT_EQ (ab.slots[0], ab.slots[1]);

    // Equal slots could still both hold the old roomSize. Switching to B with no change reported,
    // and 30 still in place, shows that the copy stored the edited value.
    processor.selectABSlot (1);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_NEAR (processor.rawValue ("roomSize"), 30.0f, 0.01f);
}

TEST (ABSlots, BypassIsNeverCapturedSoSwitchingNeverChangesIt)
{
    TavrinMorvexProcessor processor;
    processor.selectABSlot (1);
    setPlain (processor, "bypass", 1.0f);
    // A was left before bypass went on, so a captured bypass would be switched off here. The
    // second half tests the reverse: B was left with it on.
    processor.selectABSlot (0);
    EXPECT_GT (processor.rawValue ("bypass"), 0.5f);
    setPlain (processor, "bypass", 0.0f);
    processor.selectABSlot (1);
    EXPECT_LT (processor.rawValue ("bypass"), 0.5f);
}

TEST (ABSlots, ASlotBringsBackItsOwnValuesNotItsFactoryPreset)
{
    TavrinMorvexProcessor processor;
    choosePreset (processor, 3); // "Rotating Cathedral"
    setPlain (processor, "tap1Gain", -20.0f); // untracked: the name stays
    tick (processor);

    processor.selectABSlot (1);
    choosePreset (processor, 8); // "Quad Orbit" in B
    tick (processor);

    // This moves the preset parameter from 8 back to 3. If that loaded the factory preset, it
    // would overwrite the tap1Gain of -20 stored in A.
    processor.selectABSlot (0);
    // Pending messages and two ticks run before the checks, so a preset load that arrives late
    // would still be caught.
    runMessageLoop (processor);
    tick (processor);
    tick (processor);

    EXPECT_EQ (presetIndex (processor), 3);
    EXPECT_NEAR (processor.rawValue ("tap1Gain"), -20.0f, 0.01f);
    EXPECT_NEAR (processor.rawValue ("motionType"), 1.0f, 1.0e-6f);
}

TEST (ABSlots, ALinkedSlotKeepsItsOwnChannelTimes)
{
    TavrinMorvexProcessor processor;
    setPlain (processor, "linkAll", 1.0f);
    tick (processor);
    setPlain (processor, "ch2Time", 999.0f); // A: linked, channel 2 moved on its own
    tick (processor);

    processor.selectABSlot (1);
    setPlain (processor, "linkAll", 0.0f); // B: unlinked, another channel 1
    setPlain (processor, "ch1Time", 500.0f);
    tick (processor);

    // The restore turns linkAll on and changes ch1Time in one switch. Treating that as a channel 1
    // edit would spread its time over the 999 and 375 that A holds for channels 2 and 3.
    processor.selectABSlot (0);
    tick (processor);
    EXPECT_NEAR (processor.rawValue ("ch2Time"), 999.0f, 0.05f);
    EXPECT_NEAR (processor.rawValue ("ch3Time"), 375.0f, 0.05f);
    EXPECT_EQ (presetIndex (processor), 10); // channel 2 had already left the preset in A

    // And link-all still works afterwards.
    setPlain (processor, "ch1Time", 200.0f);
    // After the tick, a real move of channel 1 does reach channel 2, replacing its own 999 with
    // 200.
    tick (processor);
    EXPECT_NEAR (processor.rawValue ("ch2Time"), 200.0f, 0.05f);
}

} // namespace

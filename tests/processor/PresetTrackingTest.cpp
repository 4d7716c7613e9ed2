// Preset tracking and link-all, driven as the host and the message loop would.

#include "support/HostSession.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

// Index of "Custom", the last of the eleven preset choices. Indices 0 to 9 are presets with values
// of their own; this one stands for settings that no longer match the preset they came from.
constexpr int kCustom = 10;

// One edit made on top of a freshly chosen preset: id is set to value in plain units, and
// switchesToCustom says whether the next tick must move the preset parameter to kCustom.
struct TrackingCase
{
    const char* label;
    int preset;
    const char* id;
    float value;
    bool switchesToCustom;
};

TEST (PresetTracking, TrackedEditsSwitchToCustomAndUntrackedOnesDoNot)
{
    // Pairs of cases bracket each tolerance. Preset 3 has Dry / Wet at 50 with 0.3 allowed, so
    // 50.2 keeps the preset and 50.4 loses it. Which parameters count depends on the preset's
    // mode: channel times in CHANNELS, the on switches and the azimuths of active taps in TAPS,
    // count and time in PARTICLES.
    const TrackingCase cases[] {
        // every mode family: the shared checks
        { "dryWet within 0.3", 3, "dryWet", 50.2f, false },
        { "dryWet beyond 0.3", 3, "dryWet", 50.4f, true },
        { "airAmount within 0.5", 3, "airAmount", 75.4f, false },
        { "airAmount beyond 0.5", 3, "airAmount", 75.6f, true },
        { "motion type", 3, "motionType", 2.0f, true },
        { "mode", 3, "mode", 0.0f, true },
        { "low cut is untracked", 3, "lowCut", 200.0f, false },
        { "high cut is untracked", 3, "highCut", 3000.0f, false },
        { "motion speed is untracked", 3, "motionSpeed", 1.0f, false },
        // CHANNELS ("Tight Doubler")
        { "channel time within 0.6", 6, "ch5Time", 25.5f, false },
        { "channel time beyond 0.6", 6, "ch5Time", 26.0f, true },
        { "channel 4 is compared with 0", 6, "ch4Time", 1.0f, true },
        { "channel 12 time", 6, "ch12Time", 100.0f, true },
        { "channel gain is untracked", 6, "ch3Gain", -20.0f, false },
        { "channel feedback is untracked", 6, "ch3Feedback", 50.0f, false },
        { "taps do not count in CHANNELS", 6, "tap9On", 1.0f, false },
        // TAPS ("Quad Orbit")
        { "a fifth tap switched on", 8, "tap5On", 1.0f, true },
        { "an active tap switched off", 8, "tap4On", 0.0f, true },
        { "active tap azimuth", 8, "tap3Azimuth", 179.0f, true },
        { "active tap azimuth within 0.6", 8, "tap2Azimuth", 90.5f, false },
        { "inactive tap azimuth", 8, "tap6Azimuth", 45.0f, false },
        { "tap elevation is untracked", 8, "tap2Elevation", 30.0f, false },
        { "tap time is untracked", 8, "tap2Time", 900.0f, false },
        { "channel times do not count in TAPS", 8, "ch1Time", 10.0f, false },
        // PARTICLES ("Particle Halo")
        { "particle count", 2, "particleCount", 47.0f, true },
        { "particle time within 0.6", 2, "particleTime", 400.5f, false },
        { "particle time beyond 0.6", 2, "particleTime", 401.0f, true },
        { "particle gain is untracked", 2, "particleGain", -12.0f, false },
        { "particle spread is untracked", 2, "particlePanDiv", 10.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new processor per case keeps one edit from influencing the next.
        TavrinMorvexProcessor processor;
        choosePreset (processor, c.preset);
        // This tick comes before the edit to show that an untouched preset survives the comparison
        // with its own values; a later switch can then only come from the edit.
        tick (processor);
        ASSERT_EQ (presetIndex (processor), c.preset);

        setPlain (processor, c.id, c.value);
        tick (processor);
        EXPECT_EQ (presetIndex (processor), c.switchesToCustom ? kCustom : c.preset);

        // Switching to "Custom" applies nothing, then or on later ticks.
        const auto values = normalisedValues (processor);
        // The snapshot is taken after the switch, and the message loop and two more ticks follow,
        // so a preset applied late by either route would show up as a difference.
        runMessageLoop (processor);
        tick (processor);
        tick (processor);
        EXPECT_EQ (normalisedValues (processor), values);
    }
}

TEST (PresetTracking, ChoosingCustomChangesNoOtherParameter)
{
    TavrinMorvexProcessor processor;
    choosePreset (processor, 5);
    // Attached only once preset 5 is in place, so that the changes made by applying it are not
    // recorded.
    HostRecorder host (processor);

    choosePreset (processor, kCustom);
    tick (processor);

    // One change in total: the preset parameter itself, with nothing applied behind it.
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].id, "preset");
}

TEST (PresetTracking, AChoiceMadeWhileAPresetIsAppliedIsTakenUpByTheNextTick)
{
    // A host that reacts to the preset's first change by choosing another preset.
    struct Rechooser : juce::AudioProcessorListener
    {
        TavrinMorvexProcessor& processor;
        // Set before the nested setPlain call, because that call sends notifications of its own;
        // the choice is made once only.
        bool done = false;
        explicit Rechooser (TavrinMorvexProcessor& p) : processor (p) { processor.addListener (this); }
        ~Rechooser() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
        {
            // A change of "mode" shows that the preset's values are being written at this moment,
            // which is the situation under test.
            if (! done && HostRecorder::idOf (*p, index) == "mode")
            {
                done = true;
                setPlain (processor, "preset", 8.0f); // "Quad Orbit"
            }
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    TavrinMorvexProcessor processor;
    {
        // The inner scope removes the listener before the tick below, so it takes no part when the
        // second preset is applied.
        Rechooser host (processor);
        choosePreset (processor, 3); // "Rotating Cathedral"
    }

    // The listener ignored the choice made during the application...
    EXPECT_EQ (presetIndex (processor), 8);
    // The preset parameter already says 8 while the motion type is still preset 3's, Rotate CW
    // (1). Running the message loop does not change that; only the tick does.
    EXPECT_NEAR (processor.rawValue ("motionType"), 1.0f, 1.0e-6f);
    runMessageLoop (processor);
    EXPECT_NEAR (processor.rawValue ("motionType"), 1.0f, 1.0e-6f);

    // ...and the tracker applies it, since "preset" differs from the one it saw.
    tick (processor);
    // Rotate CCW (2) and an air amount of 50 belong to preset 8, so its values have now arrived.
    EXPECT_NEAR (processor.rawValue ("motionType"), 2.0f, 1.0e-6f);
    EXPECT_NEAR (processor.rawValue ("airAmount"), 50.0f, 0.01f);
    // One more tick compares the values with the preset just applied and must not turn it into
    // "Custom".
    tick (processor);
    EXPECT_EQ (presetIndex (processor), 8);
}

TEST (PresetTracking, ListenerOnlyRecordsTheChoiceUntilTheMessageLoopRuns)
{
    TavrinMorvexProcessor processor;
    // Changes the parameter without running the message loop afterwards, so the next line sees the
    // state in between, with Dry / Wet still at its default of 100.
    setPlain (processor, "preset", 7.0f);
    EXPECT_NEAR (processor.rawValue ("dryWet"), 100.0f, 0.01f); // nothing applied on the calling thread
    runMessageLoop (processor);
    EXPECT_NEAR (processor.rawValue ("dryWet"), 60.0f, 0.01f);
    EXPECT_NEAR (processor.rawValue ("ch1Time"), 1000.0f, 0.05f);
}

//==============================================================================
float channelTime (TavrinMorvexProcessor& p, int channel)
{
    // Takes channel numbers from 1, as the ids do, while channelParamId counts from 0: channel 5
    // asks for index 4.
    return p.rawValue (tnmx::channelParamId (channel - 1, tnmx::chTime));
}

TEST (LinkAll, SwitchingOnCopiesChannelOneAndLaterChangesOfItSpread)
{
    TavrinMorvexProcessor processor;
    setPlain (processor, "linkAll", 1.0f);
    tick (processor);
    // Channels 2 to 12 start at other defaults, 400 for channel 2 and 0 for channel 4, so 375
    // everywhere proves the copy.
    for (int c = 2; c <= 12; ++c)
        EXPECT_NEAR (channelTime (processor, c), 375.0f, 0.05f) << c;

    setPlain (processor, "ch1Time", 800.0f);
    EXPECT_NEAR (channelTime (processor, 2), 375.0f, 0.05f); // only at the tick
    tick (processor);
    for (int c = 2; c <= 12; ++c)
        EXPECT_NEAR (channelTime (processor, c), 800.0f, 0.05f) << c; // channel 4 included

    // Another channel's own change stays until channel 1 moves again.
    setPlain (processor, "ch5Time", 120.0f);
    // The tick runs with linking on but channel 1 unchanged, so it copies nothing and channel 5
    // keeps its 120 ms.
    tick (processor);
    EXPECT_NEAR (channelTime (processor, 5), 120.0f, 0.05f);
    setPlain (processor, "ch1Time", 900.0f);
    tick (processor);
    EXPECT_NEAR (channelTime (processor, 5), 900.0f, 0.05f);
}

TEST (LinkAll, OffLeavesEveryChannelAlone)
{
    TavrinMorvexProcessor processor;
    setPlain (processor, "ch1Time", 800.0f);
    tick (processor);
    // 400 ms is channel 2's own default.
    EXPECT_NEAR (channelTime (processor, 2), 400.0f, 0.05f);
}

TEST (LinkAll, APresetKeepsItsIndividualChannelTimes)
{
    TavrinMorvexProcessor processor;
    // Linking is on before the preset is chosen, so the preset's move of channel 1 from 375 to 25
    // ms would spread if it were taken for a user's edit.
    setPlain (processor, "linkAll", 1.0f);
    tick (processor);

    choosePreset (processor, 6); // "Tight Doubler": 25, 40, 25, 0, 25, 40 ...
    tick (processor);
    // The second tick catches a copy that comes one tick late.
    tick (processor);
    EXPECT_NEAR (channelTime (processor, 1), 25.0f, 0.05f);
    EXPECT_NEAR (channelTime (processor, 2), 40.0f, 0.05f);
    EXPECT_NEAR (channelTime (processor, 4), 0.0f, 0.05f);
    EXPECT_NEAR (channelTime (processor, 12), 40.0f, 0.05f);
    // Had the times been overwritten, they would also no longer match the preset and this would
    // read "Custom".
    EXPECT_EQ (presetIndex (processor), 6);
}

TEST (LinkAll, ARestoreKeepsItsIndividualChannelTimes)
{
    TavrinMorvexProcessor source;
    setPlain (source, "linkAll", 1.0f);
    tick (source);
    // The saved state now has channels 1 and 3 at 375 ms and channel 2 at 999, a mixture that any
    // copy made after restoring would flatten.
    setPlain (source, "ch2Time", 999.0f); // a linked session with one channel moved on its own
    tick (source);
    const auto state = saveState (source);

    // The two starting points cover both triggers for a copy: the restore either switches linking
    // on, or moves channel 1 from 50 to 375 ms while linking is already on.
    for (bool linkedBefore : { false, true })
    {
        SCOPED_TRACE (linkedBefore ? "link-all on before" : "link-all off before");
        TavrinMorvexProcessor processor;
        if (linkedBefore)
        {
            setPlain (processor, "linkAll", 1.0f);
            setPlain (processor, "ch1Time", 50.0f);
            tick (processor);
        }
        ASSERT_TRUE (restore (processor, state));
        tick (processor);
        EXPECT_NEAR (channelTime (processor, 2), 999.0f, 0.05f);
        // Channel 3's default is 425, so 375 shows that the saved value was restored and not
        // merely left alone.
        EXPECT_NEAR (channelTime (processor, 3), 375.0f, 0.05f);
    }
}

} // namespace

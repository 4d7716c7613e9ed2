// A session saved by this version, committed with a readable list of what it
// holds. Restoring it must bring back every value, so that no later change can
// break the sessions users have saved. The fixture was written once by the
// disabled test below (run it with --gtest_also_run_disabled_tests
// --gtest_filter=StateFixture.DISABLED_*); never regenerate it to make a
// failing check pass.

#include "support/HostSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include "Parameters.h"

namespace
{
using namespace tnmx::test;

const juce::File fixtureDir { MORVEX_FIXTURE_DIR };
const juce::File stateFile = fixtureDir.getChildFile ("session-format2.state");
const juce::File contentsFile = fixtureDir.getChildFile ("session-format2.txt");

/** Real value of a normalised one, as the parameter reads it. */
float realValue (juce::RangedAudioParameter& p, float normalised)
{
    return p.convertFrom0to1 (normalised);
}

TEST (StateFixture, DISABLED_WriteStateFixture)
{
    TavrinMorvexProcessor processor;

    // Slot A: a factory preset with a few edits.
    choosePreset (processor, 1);
    setPlain (processor, "tap2Gain", -14.0f);
    setPlain (processor, "outputGain", -3.5f);
    setPlain (processor, "linkAll", 1.0f);

    // Slot B, active: every parameter away from its default.
    processor.selectABSlot (1);
    const auto& all = processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        auto n = 0.05f + 0.9f * (float) std::fmod ((i + 1) * 0.618034, 1.0);
        n = p->convertTo0to1 (p->convertFrom0to1 (n)); // on the parameter's grid
        if (std::abs (n - p->getDefaultValue()) < 0.01f)
            n = n > 0.5f ? 0.0f : 1.0f;
        p->setValueNotifyingHost (n);
    }
    processor.setUiExpanded (true);

    const auto block = saveState (processor);
    ASSERT_TRUE (stateFile.replaceWithData (block.getData(), block.getSize()));

    // The readable list, written from what was saved.
    juce::StringArray lines;
    const auto ab = processor.getABState();
    lines.add ("active " + juce::String (ab.activeSlot));
    lines.add ("valid " + juce::String ((int) ab.slotValid[0]) + " " + juce::String ((int) ab.slotValid[1]));
    lines.add ("uiExpanded 1");
    for (auto* parameter : all)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        lines.add ("param " + p->getParameterID() + " " + juce::String (realValue (*p, p->getValue()), 4));
    }
    for (int s = 0; s < 2; ++s)
        for (const auto& [id, value] : ab.slots[(size_t) s])
            lines.add ("slot " + juce::String (s) + " " + id + " "
                       + juce::String (realValue (parameter (processor, id), value), 4));
    ASSERT_TRUE (contentsFile.replaceWithText (lines.joinIntoString ("\n") + "\n"));
}

TEST (StateFixture, RestoresEveryValueOfTheCommittedSession)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (stateFile.loadFileAsData (block)) << stateFile.getFullPathName();
    juce::StringArray lines;
    lines.addLines (contentsFile.loadFileAsString());
    lines.removeEmptyStrings();

    TavrinMorvexProcessor processor;
    ASSERT_TRUE (restore (processor, block));
    const auto ab = processor.getABState();

    const auto near = [] (float actual, float expected)
    { return std::abs (actual - expected) <= 0.002f + 1.0e-5f * std::abs (expected); };

    int params = 0;
    std::array<size_t, 2> slotPairs {};
    for (const auto& line : lines)
    {
        juce::StringArray f;
        f.addTokens (line, " ", "");
        SCOPED_TRACE (line.toStdString());

        if (f[0] == "active")
            EXPECT_EQ (ab.activeSlot, f[1].getIntValue());
        else if (f[0] == "valid")
        {
            EXPECT_EQ (ab.slotValid[0], f[1] == "1");
            EXPECT_EQ (ab.slotValid[1], f[2] == "1");
        }
        else if (f[0] == "uiExpanded")
            EXPECT_EQ (processor.isUiExpanded(), f[1] == "1");
        else if (f[0] == "param")
        {
            ++params;
            ASSERT_NE (processor.getValueTreeState().getParameter (f[1]), nullptr);
            EXPECT_TRUE (near (processor.rawValue (f[1].toRawUTF8()), f[2].getFloatValue()))
                << processor.rawValue (f[1].toRawUTF8());
        }
        else if (f[0] == "slot")
        {
            const auto s = (size_t) f[1].getIntValue();
            const auto i = slotPairs[s]++;
            ASSERT_LT (i, ab.slots[s].size());
            EXPECT_EQ (ab.slots[s][i].first, f[2]);
            const auto actual = realValue (parameter (processor, f[2]), ab.slots[s][i].second);
            EXPECT_TRUE (near (actual, f[3].getFloatValue())) << actual;
        }
        else
            ADD_FAILURE() << "unknown line";
    }

    EXPECT_EQ (params, tnmx::kNumParameters);
    EXPECT_EQ (slotPairs[0], ab.slots[0].size());
    EXPECT_EQ (slotPairs[1], ab.slots[1].size());
    EXPECT_EQ (slotPairs[0], (size_t) tnmx::kNumParameters - 1);

    // Slot A really is the other setting, and switching to it brings it back.
    processor.selectABSlot (0);
    EXPECT_EQ (presetIndex (processor), 1);
    EXPECT_NEAR (processor.rawValue ("tap2Gain"), -14.0f, 0.01f);
}

} // namespace

// The factory presets as the host's programs: names, choosing one, what the
// host is told, and a reopened session whatever order the host restores in.

#include "support/HostSession.h"

#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

constexpr int kCustom = 10;

/** Counts the host's "program changed" notifications. */
struct ProgramNotices : juce::AudioProcessorListener
{
    explicit ProgramNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProgramNotices() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.programChanged)
            programs.push_back (p->getCurrentProgram());
    }

    juce::AudioProcessor& processor;
    std::vector<int> programs;
};

/** The values a fresh processor holds after factory preset `index`. */
std::vector<float> presetValues (int index)
{
    TavrinMorvexProcessor reference;
    choosePreset (reference, index);
    return normalisedValues (reference);
}

TEST (HostPrograms, AreTheTenFactoryPresetsInMenuOrder)
{
    TavrinMorvexProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), tnmx::kNumFactoryPresets);
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
        EXPECT_EQ (processor.getProgramName (i), tnmx::factoryPreset (i).name) << i;
    EXPECT_EQ (processor.getProgramName (0), "Wide Stereo Echo");
    EXPECT_EQ (processor.getProgramName (9), "7.1.4 Slap Wall");
    EXPECT_EQ (processor.getProgramName (kCustom), "");   // "Custom" is no program
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (HostPrograms, ChoosingOneAppliesItAsTheMenuDoes)
{
    TavrinMorvexProcessor processor;
    ProgramNotices notices (processor);
    HostRecorder host (processor);

    // Nothing the host sees changes before the message thread applies it.
    processor.setCurrentProgram (3);
    EXPECT_TRUE (host.changes.empty());
    runMessageLoop (processor);
    EXPECT_EQ (normalisedValues (processor), presetValues (3));
    EXPECT_EQ (presetIndex (processor), 3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    // An edit turns "preset" to "Custom"; the program stays the one applied.
    setPlain (processor, "dryWet", 90.0f);
    tick (processor);
    ASSERT_EQ (presetIndex (processor), kCustom);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    // The program in force again changes nothing; out of range neither.
    const auto edited = normalisedValues (processor);
    for (const int program : { 3, -1, kCustom, 99 })
    {
        processor.setCurrentProgram (program);
        runMessageLoop (processor);
        tick (processor);
        EXPECT_EQ (normalisedValues (processor), edited) << program;
    }

    // The last of two choices made before the message thread runs wins, even
    // when it is the program in force.
    processor.setCurrentProgram (5);
    processor.setCurrentProgram (3);
    runMessageLoop (processor);
    EXPECT_EQ (normalisedValues (processor), edited);

    // The host's own choices and its automation of "preset" need no notice.
    setPlain (processor, "preset", 8.0f);
    runMessageLoop (processor);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_TRUE (notices.programs.empty());
}

// A choice in the editor's menu is one gesture on "preset", and once it is
// applied the host hears of the new program, once; "Custom" is no program.
TEST (HostPrograms, TheHostHearsOfAChoiceInTheEditorOnce)
{
    TavrinMorvexProcessor processor;
    ProgramNotices notices (processor);
    HostRecorder host (processor);

    processor.choosePresetFromEditor (4);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_TRUE (notices.programs.empty());
    runMessageLoop (processor);
    tick (processor);
    EXPECT_EQ (normalisedValues (processor), presetValues (4));
    EXPECT_EQ (notices.programs, std::vector<int> { 4 });

    processor.choosePresetFromEditor (kCustom);
    runMessageLoop (processor);
    processor.choosePresetFromEditor (4);   // the program in force: applied again, no notice
    runMessageLoop (processor);
    tick (processor);
    EXPECT_EQ (notices.programs, std::vector<int> { 4 });
    EXPECT_EQ (processor.getCurrentProgram(), 4);
}

TEST (HostPrograms, TheProgramIsSavedWithTheState)
{
    TavrinMorvexProcessor processor;
    processor.setCurrentProgram (5);
    runMessageLoop (processor);
    setPlain (processor, "airAmount", 10.0f);
    tick (processor);
    ASSERT_EQ (presetIndex (processor), kCustom);

    TavrinMorvexProcessor reopened;
    ASSERT_TRUE (restore (reopened, saveState (processor)));
    EXPECT_EQ (reopened.getCurrentProgram(), 5);

    // A state from before the program was saved: its factory "preset", else 0.
    auto xml = stateXml (processor);
    xml->removeAttribute ("program");
    TavrinMorvexProcessor old;
    ASSERT_TRUE (restore (old, wrap (*xml)));
    EXPECT_EQ (old.getCurrentProgram(), 0);
    paramElement (*xml, "preset")->setAttribute ("value", 7);
    ASSERT_TRUE (restore (old, wrap (*xml)));
    EXPECT_EQ (old.getCurrentProgram(), 7);
}

// Hosts reopen a session in either order: the program first and then the
// state, or the state and then the program they remember. Both end on the
// saved state, edits after the program included.
TEST (HostPrograms, EitherOrderOfProgramAndRestoreEndsOnTheSavedState)
{
    TavrinMorvexProcessor session;
    session.setCurrentProgram (3);
    runMessageLoop (session);
    setPlain (session, "dryWet", 80.0f);
    setPlain (session, "tap2Azimuth", 20.0f);
    setPlain (session, "outputGain", -4.0f);
    tick (session);
    ASSERT_EQ (presetIndex (session), kCustom);
    const auto saved = saveState (session);
    const Observed expected (session);

    struct Order
    {
        const char* label;
        int programBefore;   ///< -1: none
        bool loopBetween;    ///< the message loop runs between the two calls
        int programAfter;    ///< -1: none
    };
    const Order orders[] {
        { "program then restore", 3, false, -1 },
        { "another program then restore", 6, false, -1 },
        { "another program, its application, then restore", 6, true, -1 },
        { "restore then the saved program", -1, false, 3 },
        { "program, restore, program", 3, false, 3 },
    };
    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.label);
        TavrinMorvexProcessor reopened;
        if (order.programBefore >= 0)
            reopened.setCurrentProgram (order.programBefore);
        if (order.loopBetween)
            runMessageLoop (reopened);
        ASSERT_TRUE (restore (reopened, saved));
        if (order.programAfter >= 0)
            reopened.setCurrentProgram (order.programAfter);
        for (int i = 0; i < 3; ++i)
        {
            runMessageLoop (reopened);
            tick (reopened);
        }
        EXPECT_TRUE (Observed (reopened) == expected);
        EXPECT_EQ (normalisedValues (reopened), expected.values);
        EXPECT_EQ (reopened.getCurrentProgram(), 3);
    }
}

TEST (HostPrograms, AnABSlotHoldingAFactoryPresetBringsItsProgramBack)
{
    TavrinMorvexProcessor processor;
    choosePreset (processor, 2);
    processor.selectABSlot (1);
    choosePreset (processor, 9);
    ASSERT_EQ (processor.getCurrentProgram(), 9);
    processor.selectABSlot (0);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    processor.selectABSlot (1);
    EXPECT_EQ (processor.getCurrentProgram(), 9);
}

} // namespace

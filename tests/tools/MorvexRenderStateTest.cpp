// morvex-render's preset and state options, run as a user runs the tool.

#include "support/HostSession.h"
#include "support/UserData.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

// The exit code is -1 when the tool could not be started at all, so a test that expects 0 fails
// with "cannot start" as its output.
struct Run
{
    int exitCode;
    juce::String output;
};

// Runs the tool with `args` in a child process and waits for it to end. Both output streams are
// captured together, so a test can check an error message without knowing which stream carried it.
Run render (const juce::StringArray& args)
{
    juce::StringArray command { MORVEX_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start" };
    // Reading goes on until the child closes its output, so a child that prints a lot cannot block
    // on a full pipe. Waiting first could leave both sides stuck.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // A JUCE program may print the library's version line at startup. Taking it out leaves the
    // tool's own text for the checks on how the output starts and how many lines it has.
    return { (int) process.getExitCode(), output.replace (juce::SystemStats::getJUCEVersion() + "\n", "") };
}

class MorvexRenderState : public ::testing::Test
{
protected:
    // This only picks an unused name; SetUp makes a folder there. TearDown deletes it with its
    // contents, because a TemporaryFile deletes a single file and not a filled folder.
    juce::TemporaryFile dir;
    juce::File folder;

    void SetUp() override
    {
        folder = dir.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // A failed ASSERT in here returns from this helper alone. The calling test carries on with a
    // processor that did not get the state.
    void restoreInto (TavrinMorvexProcessor& p, const juce::String& file)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (juce::File (file).loadFileAsData (block));
        ASSERT_TRUE (restore (p, block));
    }
};

TEST_F (MorvexRenderState, ListsTheTenPresets)
{
    const auto run = render ({ "--list-presets" });
    EXPECT_EQ (run.exitCode, 0);
    juce::StringArray lines;
    // The closing line break is trimmed so that it cannot add to the count.
    lines.addLines (run.output.trimEnd());
    ASSERT_EQ (lines.size(), 10);
    EXPECT_EQ (lines[0], "0\tWide Stereo Echo");
    EXPECT_EQ (lines[9], "9\t7.1.4 Slap Wall");
}

TEST_F (MorvexRenderState, PresetByNameOrIndexThenSetsThenSavedState)
{
    // The odd capitals show that a name matches whatever its case. With no input or OUT given, the
    // run just writes the state.
    ASSERT_EQ (render ({ "--preset", "rotating CATHEDRAL", "--set", "tap1Gain=-20", "--save-state", path ("a.state") }).exitCode, 0);
    ASSERT_EQ (render ({ "--preset", "6", "--save-state", path ("b.state") }).exitCode, 0);

    TavrinMorvexProcessor a;
    restoreInto (a, path ("a.state"));
    EXPECT_EQ (presetIndex (a), 3);
    EXPECT_NEAR (a.rawValue ("tap1Time"), 900.0f, 0.05f);
    EXPECT_NEAR (a.rawValue ("tap1Gain"), -20.0f, 0.01f); // --set comes after the preset

    TavrinMorvexProcessor b;
    restoreInto (b, path ("b.state"));
    EXPECT_EQ (presetIndex (b), 6);
    // A value from the preset is checked besides the index, so a state that merely stores the
    // number 6 is not enough.
    EXPECT_NEAR (b.rawValue ("ch2Time"), 40.0f, 0.05f);

    // A restored state is the starting point for further options.
    ASSERT_EQ (render ({ "--state", path ("a.state"), "--set", "dryWet=10", "--save-state", path ("c.state") }).exitCode, 0);
    // This run sets dryWet alone, so the -20 expected for tap1Gain has to come from a.state.
    TavrinMorvexProcessor c;
    restoreInto (c, path ("c.state"));
    EXPECT_NEAR (c.rawValue ("dryWet"), 10.0f, 0.01f);
    EXPECT_NEAR (c.rawValue ("tap1Gain"), -20.0f, 0.01f);

    // Choosing the preset the state already holds applies it again.
    ASSERT_EQ (render ({ "--state", path ("a.state"), "--preset", "3", "--save-state", path ("d.state") }).exitCode, 0);
    // a.state already holds index 3 but with tap1Gain moved to -20. Skipping the choice as no
    // change would leave -20, while applying the preset brings back its -6.
    TavrinMorvexProcessor d;
    restoreInto (d, path ("d.state"));
    EXPECT_NEAR (d.rawValue ("tap1Gain"), -6.0f, 0.01f);
}

TEST_F (MorvexRenderState, BadPresetsAndStatesAreOneLineErrorsAndWriteNothing)
{
    ASSERT_TRUE (juce::File (path ("junk.state")).replaceWithText ("not a state"));
    ASSERT_EQ (render ({ "--save-state", path ("good.state") }).exitCode, 0);
    juce::MemoryBlock good;
    ASSERT_TRUE (juce::File (path ("good.state")).loadFileAsData (good));
    // The first 20 bytes of a real state: it begins correctly and then breaks off, unlike the junk
    // file.
    ASSERT_TRUE (juce::File (path ("truncated.state")).replaceWithData (good.getData(), 20));

    // `message` is the start of the expected output, as some messages go on with a path.
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] {
        { { "--preset", "Cathedral", "--save-state", path ("out.state") }, "morvex-render: unknown preset 'Cathedral'" },
        { { "--preset", "10", "--save-state", path ("out.state") }, "morvex-render: unknown preset '10'" },
        { { "--preset" }, "morvex-render: --preset needs a value" },
        { { "--state", path ("missing.state"), "--save-state", path ("out.state") }, "morvex-render: cannot open state" },
        { { "--state", path ("junk.state"), "--save-state", path ("out.state") }, "morvex-render: cannot adopt state" },
        { { "--state", path ("truncated.state"), path ("in.wav"), path ("out.wav") }, "morvex-render: cannot adopt state" },
        { { "--preset", path ("missing.tmvpreset"), "--save-state", path ("out.state") },
          "morvex-render: cannot load preset '" },
        { { "--preset", path ("junk.state"), "--save-state", path ("out.state") },
          "morvex-render: cannot load preset '" },
        { { "--preset", path ("truncated.state"), "--save-state", path ("out.state") },
          "morvex-render: cannot load preset '" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        const auto run = render (c.args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith (c.message)) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        // The cases share one folder, so a file written by one of them would fail the later ones
        // too.
        EXPECT_FALSE (juce::File (path ("out.state")).exists());
        EXPECT_FALSE (juce::File (path ("out.wav")).exists());
    }
}

// A user preset file renders as the editor's menu loads it, whatever the
// user's "Presets keep Mix" says: a render depends on its arguments alone.
TEST_F (MorvexRenderState, PresetAcceptsAUserPresetFile)
{
    // Declared before the processors, so it is destroyed after them.
    const ScopedUserData userData;
    TavrinMorvexProcessor mine;
    // The fixed seed gives the same parameter values on every run.
    juce::Random random (3);
    for (auto* p : mine.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    setPlain (mine, "dryWet", 30.0f);   // the default is 100
    ASSERT_TRUE (mine.saveUserPreset ("Mine").wasOk());
    // Switched on after saving. If the tool followed this setting, dryWet would not come from the
    // file as 30.
    ASSERT_TRUE (mine.setPresetsKeepMix (true));
    const auto file = mine.userPresetFolder().fileFor ("Mine").getFullPathName();

    const auto run = render ({ "--preset", file, "--set", "outputGain=-6", "--save-state", path ("mine.state") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The reference takes the same steps inside the test: load the file with Mix not kept, then
    // set outputGain, in the order the tool applies --preset and --set.
    TavrinMorvexProcessor expected;
    expected.usePresetsKeepMix (false);
    ASSERT_TRUE (expected.loadUserPreset (juce::File (file)).wasOk());
    expected.setParameterValue ("outputGain", -6.0f);
    TavrinMorvexProcessor rendered;
    restoreInto (rendered, path ("mine.state"));
    EXPECT_EQ (normalisedValues (rendered), normalisedValues (expected));
    EXPECT_NEAR (rendered.rawValue ("dryWet"), 30.0f, 1.0e-4f);
    // The factory presets are 0 to 9, so a user preset shows as the next index, 10.
    EXPECT_EQ (presetIndex (rendered), 10);
}

} // namespace

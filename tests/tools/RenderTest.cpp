// morvex-render end to end: the real binary on real WAV files.

#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace
{

using tnmx::test::TempFolder;

// What one run of the program left behind. exitCode keeps -1 when the process could not be
// started, so a test that expects success fails there instead of reading a stale zero.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// Starts the real binary, waits for it and hands back its exit code and text. The arguments stay
// an array, so a path with spaces needs no quoting. The streams flag picks what is captured: the
// tests ask for stderr when they check messages and for stdout when they check the parameter list
// or the help.
Run runRender (const juce::StringArray& arguments, int streams)
{
    juce::StringArray command { MORVEX_RENDER_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, streams))
        return run;
    // Debug builds of JUCE print their version banner first; it is not ours.
    juce::StringArray lines;
    // This reads until the child closes its stream, so it has to come before the wait: a child
    // that fills the pipe with nobody reading would block and never exit. Splitting into lines
    // also drops carriage returns, so the text compares alike on every platform.
    lines.addLines (process.readAllProcessOutput());
    juce::StringArray ours;
    for (const auto& line : lines)
        if (! line.startsWith ("JUCE v"))
            ours.add (line);
    run.output = ours.joinIntoString ("\n");
    // The output has ended by now, so the wait only covers the process's own exit. The exit code
    // means something only after that.
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// Decibels to a linear amplitude factor: -12 dB gives 10^(-0.6), about 0.251.
float levelGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Single-sample clicks on every channel, the first at sample 0. Each channel is 0.03 quieter than
// the one before, so swapped channels would differ in level; with 13 channels the last still has
// 0.5 - 0.36 = 0.14.
juce::AudioBuffer<float> clicks (int channels, int length, int every)
{
    juce::AudioBuffer<float> b (channels, length);
    // A new AudioBuffer does not clear its memory, and only the click samples are written below.
    b.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; i += every)
            b.setSample (c, i, 0.5f - 0.03f * (float) c);
    return b;
}

TEST (Render, MonoFileToA714BusRendersEveryBlockAndTheTail)
{
    TempFolder tmp;
    // Half a second at 48 kHz with clicks at 0, 4800, 9600, 14400 and 19200. Each is the first
    // sample of a 100-sample block, so a block lost or repeated would move or remove a click.
    const auto input = clicks (1, 24000, 4800);
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", input, 48000));

    // Bypassed, the processor must hand the input back bit for bit.
    const auto run = runRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--layout", "7.1.4",
                                  "--tail", "0.25", "--block", "100", "--set", "bypass=on", "--set", "ch1Time=350ms",
                                  "--set", "highCut=2.5kHz" },
                                juce::ChildProcess::wantStdErr);
    // Fatal, because the checks that follow need the output file.
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    EXPECT_EQ (out.rate, 48000.0);
    ASSERT_EQ (out.buffer.getNumChannels(), 12);
    // The tail is added to the input's length: 0.25 s at 48 kHz is 12000 samples.
    ASSERT_EQ (out.buffer.getNumSamples(), 24000 + 12000);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (out.buffer.getSample (0, i), input.getSample (0, i)) << i;
    // The tail must be exact silence. A 350 ms delay is 16800 samples, so an echo of the click at
    // 14400 would fall at 31200, inside this range, if any wet signal passed the bypass.
    EXPECT_EQ (out.buffer.getMagnitude (0, 24000, 12000), 0.0f);
    // The mono input goes to the first channel alone; the other eleven stay silent from start to
    // end.
    for (int c = 1; c < 12; ++c)
        EXPECT_EQ (out.buffer.getMagnitude (c, 0, out.buffer.getNumSamples()), 0.0f) << c;

    // Nothing but the output is left beside it.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
                   + tmp.dir.getNumberOfChildFiles (juce::File::findFiles, ".*"),
               2);
}

// A 7.1.4 file is read and written in the table's row order (L R C LFE Lss Rss
// Lrs Rrs Ltf Rtf Ltr Rtr), whatever order the bus carries them in: file
// channel 7 is Lrs and is echoed by the CH7 delay, and only there.
TEST (Render, A714FileKeepsTheTableRowOrder)
{
    TempFolder tmp;
    juce::AudioBuffer<float> input (12, 4800);
    input.clear();
    // Index 6 is file channel 7, as indices count from 0. It is the only sample in the file that
    // is not zero.
    input.setSample (6, 0, 0.5f);
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", input, 48000));

    // No --layout here: the 12 channels of the file choose it. With the output fully wet the click
    // itself is not heard, and with no feedback there is a single echo. CH11 gets another time, so
    // a signal sent to its row would not pass for CH7's.
    const auto run = runRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--tail", "0.5",
                                  "--set", "dryWet=100", "--set", "ch7Time=100ms", "--set", "ch7Gain=0dB", "--set",
                                  "ch11Time=300ms", "--set", "ch7Feedback=0" },
                                juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    ASSERT_EQ (out.buffer.getNumChannels(), 12);
    // 100 ms is 4800 samples, which is also the input's length, so the echo lands on the first
    // sample of the tail. At 0 dB it keeps the click's level.
    EXPECT_NEAR (out.buffer.getSample (6, 4800), 0.5f, 1.0e-3f);
    for (int c = 0; c < 12; ++c)
    {
        // The other rows must stay silent over the whole render, so an echo at any time on a wrong
        // row is caught, not just one at sample 4800.
        if (c != 6)
        {
            EXPECT_LT (out.buffer.getMagnitude (c, 0, out.buffer.getNumSamples()), 1.0e-6f) << c;
        }
    }
}

// One particle 1 ms after a click: the echo is at sample 48 at 48 kHz, on a
// cloud whose delay is far shorter than the engine's processing pass.
TEST (Render, AOneMillisecondParticleEchoesAtSample48)
{
    TempFolder tmp;
    juce::AudioBuffer<float> input (2, 4800);
    input.clear();
    input.setSample (0, 0, 0.5f);
    input.setSample (1, 0, 0.5f);
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", input, 48000));

    const auto run = runRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--set",
                                  "mode=PARTICLES", "--set", "particleCount=1", "--set", "particleTimeDiv=0", "--set",
                                  "particleTime=1ms" },
                                juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    ASSERT_EQ (out.buffer.getNumChannels(), 2);
    // The louder of the two channels counts, so the test does not depend on where between left and
    // right the particle sits.
    float echo = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        // Samples 0 to 47 must be exactly zero. That also rules out the dry click at sample 0 and
        // an echo that comes a sample early.
        EXPECT_EQ (out.buffer.getMagnitude (c, 0, 48), 0.0f) << c;
        // From sample 49 to the end there may be no more than rounding noise, so the echo is one
        // sample wide and does not repeat.
        EXPECT_LT (out.buffer.getMagnitude (c, 49, 4800 - 49), 1.0e-6f) << c;
        echo = std::max (echo, std::abs (out.buffer.getSample (c, 48)));
    }
    // A tenth of the click's level: enough to tell an echo from silence without fixing the
    // particle's gain.
    EXPECT_GT (echo, 0.05f);
}

TEST (Render, LayoutFollowsTheFileAndRateResamples)
{
    TempFolder tmp;
    // One second of the same sine on six channels. With no --layout given, the output has to take
    // its channel count from the file.
    juce::AudioBuffer<float> sine (6, 44100);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 44100; ++i)
            sine.setSample (c, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", sine, 44100));

    // Bypassed, so that the change of rate is all that can alter the signal.
    const auto run = runRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--rate", "48000",
                                  "--set", "bypass=1" },
                                juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    EXPECT_EQ (out.rate, 48000.0);
    EXPECT_EQ (out.buffer.getNumChannels(), 6);
    // One second stays one second: 44100 samples in, 48000 out.
    EXPECT_EQ (out.buffer.getNumSamples(), 48000);
    // Still a 441 Hz sine: about 109 samples per period at 48 kHz.
    int crossings = 0;
    // Counts sign changes between neighbouring samples, leaving out 1000 samples at either end,
    // where a resampler has no full surroundings to work from.
    for (int i = 1000; i < 47000; ++i)
        crossings += (out.buffer.getSample (4, i - 1) < 0.0f) != (out.buffer.getSample (4, i) < 0.0f);
    // Two crossings per period make 845 in 46000 samples. Samples merely relabelled as 48 kHz
    // would keep their period of 100 and give about 920, far outside the tolerance of 4.
    EXPECT_NEAR (crossings, 2 * 441 * 46000 / 48000, 4);
    // The level must survive the resampling too, not only the pitch.
    EXPECT_NEAR (out.buffer.getMagnitude (4, 1000, 46000), 0.25f, 0.01f);
}

// --at sets a value as a host's automation does: before the block that holds
// that time, several at once, in the parameter's text form.
TEST (Render, AtChangesAParameterAtTheBlockThatHoldsItsTime)
{
    TempFolder tmp;
    // On a constant signal each output sample shows the gain at that moment directly.
    juce::AudioBuffer<float> dc (2, 9600);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, dc.getNumSamples());
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", dc, 48000));

    // Dry only: the output is the input until the gain starts to move.
    // 0.0105 s is sample 504, in the block that starts at 500; the gain then
    // glides to -6 dB, and from 0.05 s (given first) to -12 dB.
    const auto run = runRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--block", "100",
                                  "--set", "dryWet=0", "--at", "0.05", "outputGain=-12dB", "--at", "0.0105", "outputGain=-6dB" },
                                juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    ASSERT_EQ (out.buffer.getNumSamples(), 9600);
    for (int c = 0; c < 2; ++c)
    {
        // Everything before the block at 500 must be untouched, bit for bit.
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (out.buffer.getSample (c, i), 0.5f) << c << " " << i;
        // The gain moves from the first sample of the block, not from sample 504 where the given
        // time falls.
        EXPECT_LT (out.buffer.getSample (c, 500), 0.5f) << c;
        // Sample 2399 is the last before 0.05 s. At -6 dB the level is about 0.2506, so anything
        // at or under 0.25 would mean the second change came early.
        EXPECT_GT (out.buffer.getSample (c, 2399), 0.25f) << c;
        // 7200 samples after the second change the glide is over: 0.5 * 0.251 is about 0.126.
        EXPECT_NEAR (out.buffer.getSample (c, 9599), 0.5f * levelGain (-12.0f), 0.001f) << c;
    }

    const auto help = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("[--at SECONDS ID=VALUE ...]")) << help.output;
}

TEST (Render, ListsEveryParameterWithItsCurrentValue)
{
    // Listing needs no input or output file, yet --set still applies before the list is printed.
    const auto run = runRender ({ "--list-parameters", "--set", "ch1Time=350ms" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    // Without the trim, the newline at the end would count as one more, empty line.
    lines.addLines (run.output.trimEnd());
    // Indices run from 0 to 262. Adding or removing a parameter changes this count and can shift
    // the rows checked below.
    ASSERT_EQ (lines.size(), 263);
    EXPECT_EQ (lines[0], "0\tpreset\tPreset\tWide Stereo Echo|ATMOS Tap Cloud|Particle Halo|Rotating Cathedral|Up-Down Bounce|"
                         "Distant Rain|Tight Doubler|Sub Drone Delay|Quad Orbit|7.1.4 Slap Wall|Custom\tWide Stereo Echo\tWide Stereo Echo");
    // The tab-separated fields are index, id, name, range or choices, default and current value.
    // Only the last one follows --set: 375 ms stays the default while 350 ms is current.
    EXPECT_EQ (lines[19], "19\tch1Time\tCH1 Time\t0..5000 ms\t375 ms\t350 ms");
    EXPECT_EQ (lines[262], "262\tparticleElevation\tField Elevation\t0..90 deg\t0.0 deg\t0.0 deg");
}

TEST (Render, ErrorsNameTheProblemAndLeaveNoOutput)
{
    TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "good.wav", clicks (2, 4800, 480), 48000));
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "thirteen.wav", clicks (13, 4800, 480), 48000));
    // A file that exists but holds no audio, so that failing to open and failing to read are told
    // apart.
    ASSERT_TRUE ((tmp / "text.wav").replaceWithText ("not audio at all"));

    // One bad command line and a part of the message it must give; the label is for the failure
    // trace.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };
    const auto in = [&] (const char* name) { return (tmp / name).getFullPathName(); };
    const auto out = (tmp / "out.wav").getFullPathName();
    const Case cases[] {
        { "missing input", { in ("absent.wav"), out }, "cannot open input" },
        { "unreadable input", { in ("text.wav"), out }, "cannot read input" },
        { "unknown parameter", { in ("good.wav"), out, "--set", "ch13Time=100" }, "unknown parameter 'ch13Time'" },
        { "unparsable value", { in ("good.wav"), out, "--set", "ch1Time=abc" }, "cannot read 'abc' as a value of ch1Time" },
        { "unknown choice", { in ("good.wav"), out, "--set", "mode=ECHO" }, "cannot read 'ECHO' as a value of mode" },
        { "automated unknown parameter", { in ("good.wav"), out, "--at", "0.5", "ch13Time=100" }, "unknown parameter 'ch13Time'" },
        { "automated unparsable value", { in ("good.wav"), out, "--at", "0.5", "mode=ECHO" }, "cannot read 'ECHO' as a value of mode" },
        { "automation without a time", { in ("good.wav"), out, "--at", "soon", "mode=TAPS" }, "--at needs a number" },
        { "automation at a negative time", { in ("good.wav"), out, "--at", "-1", "mode=TAPS" }, "--at needs a time" },
        { "automation without a value", { in ("good.wav"), out, "--at", "0.5", "mode" }, "--at needs ID=VALUE" },
        { "automation cut short", { in ("good.wav"), out, "--at", "0.5" }, "--at needs a value" },
        { "13 channels", { in ("thirteen.wav"), out }, "unsupported channel count 13" },
        { "unknown layout", { in ("good.wav"), out, "--layout", "9.1" }, "unknown layout '9.1'" },
        { "bad block size", { in ("good.wav"), out, "--block", "0" }, "--block" },
        { "no output given", { in ("good.wav") }, "usage" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runRender (c.args, juce::ChildProcess::wantStdErr);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // The usage text is exempt: every other error must be a single line that starts with the
        // program's name.
        if (juce::String (c.what) != "no output given")
        {
            EXPECT_TRUE (run.output.startsWith ("morvex-render: ")) << run.output;
            EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        }
        // The cases share one folder, so an output left by one would fail those after it as well.
        EXPECT_FALSE ((tmp / "out.wav").exists());
        // Names that start with a dot are looked for separately, so a hidden temporary file left
        // by a failed run is noticed.
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
    }
}

// A number is read whole or refused: the framework's number reader overflows
// on an exponent of ten digits ("--tail 1e4294967297" rendered a 10 s tail),
// and the parameters' own parsers, lenient for typing, read "50abc" as 50,
// "0x10" as 0 and "inf" for a percentage as 0.
TEST (Render, NumbersAreReadWholeOrRefused)
{
    TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks (2, 4800, 480), 48000));
    const auto in = (tmp / "in.wav").getFullPathName();
    const auto out = (tmp / "out.wav").getFullPathName();

    // Only the options under test; the loop puts both paths in front. The message is the complete
    // text after the program's name, not a part of it.
    struct Refused
    {
        juce::StringArray args;
        const char* message;
    };
    // The input lasts 4800 / 48000 = 0.100 s, so a change at 0.2 is too late. A 0.25 s tail moves
    // the end to 0.350 s, and there --tail follows --at, so the limit can be judged only once all
    // arguments are read.
    const Refused refused[] {
        { { "--tail", "1e4294967297" }, "--tail needs a number, got '1e4294967297'" },
        { { "--rate", "4.8e4294967300" }, "--rate needs a number, got '4.8e4294967300'" },
        { { "--block", "0x10" }, "--block needs a number, got '0x10'" },
        { { "--set", "dryWet=inf" }, "cannot read 'inf' as a value of dryWet" },
        { { "--set", "ch1Time=0x10" }, "cannot read '0x10' as a value of ch1Time" },
        { { "--set", "ch1Time=50abc" }, "cannot read '50abc' as a value of ch1Time" },
        { { "--set", "ch1Time=1e4294967297" }, "cannot read '1e4294967297' as a value of ch1Time" },
        { { "--set", "ch1Time=1e39" }, "cannot read '1e39' as a value of ch1Time" },
        { { "--set", "ch1Time=0.35s" }, "cannot read '0.35s' as a value of ch1Time" },
        { { "--set", "outputGain=-inf" }, "cannot read '-inf' as a value of outputGain" },
        { { "--set", "mode=4294967297" }, "cannot read '4294967297' as a value of mode" },
        { { "--at", "1-2", "mode=TAPS" }, "--at needs a number, got '1-2'" },
        { { "--at", ".", "mode=TAPS" }, "--at needs a number, got '.'" },
        { { "--at", "1e4294967297", "mode=TAPS" }, "--at needs a number, got '1e4294967297'" },
        { { "--at", "0.2", "mode=TAPS" }, "--at 0.2 is past the end of the render (0.100 s)" },
        { { "--at", "0.4", "mode=TAPS", "--tail", "0.25" }, "--at 0.4 is past the end of the render (0.350 s)" },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        // The table is const, so the paths go into a copy.
        auto args = c.args;
        args.insert (0, in);
        args.insert (1, out);
        const auto run = runRender (args, juce::ChildProcess::wantStdErr);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_EQ (run.output.trim(), "morvex-render: " + juce::String (c.message));
        EXPECT_FALSE ((tmp / "out.wav").exists());
    }

    // What is still read, in each parameter's own text form.
    const std::pair<const char*, const char*> accepted[] {
        { "ch1Gain=-inf", "-inf" },       { "ch1Gain=-6,5 dB", "-6.5" },    { "highCut=2,5kHz", "2500 Hz" },
        { "highCut=900 hz", "1000 Hz" },  { "ch1Time=1e3", "1000 ms" },     { "ch1Time=2.5E+0002ms", "250 ms" },
        { "dryWet=50 %", "50 %" },        { "roomSize=12 m", "12.0 m" },    { "bpm=90BPM", "90.0 BPM" },
        { "mode=2", "PARTICLES" },
    };
    // Each value is set and then read back from the list. A comma works as the decimal point,
    // zeros that lead an exponent do no harm, 900 Hz is raised to 1000 Hz rather than refused, and
    // a choice can be given by its index.
    for (const auto& [set, shown] : accepted)
    {
        SCOPED_TRACE (set);
        const auto id = juce::String (set).upToFirstOccurrenceOf ("=", false, false);
        const auto run = runRender ({ "--list-parameters", "--set", set }, juce::ChildProcess::wantStdOut);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        juce::StringArray lines;
        lines.addLines (run.output);
        juce::String current;
        // The id is the second field, between the first two tabs, and the current value follows
        // the last tab. An id that is not listed leaves the text empty and fails the comparison.
        for (const auto& line : lines)
            if (line.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false) == id)
                current = line.fromLastOccurrenceOf ("\t", false, false);
        EXPECT_EQ (current, shown);
    }

    // Just inside the end: 0.099 s is sample 4752 of 4800.
    const auto automated = runRender ({ in, out, "--at", "0.099", "mode=TAPS" }, juce::ChildProcess::wantStdErr);
    EXPECT_EQ (automated.exitCode, 0) << automated.output;
}

TEST (Render, AnExistingOutputSurvivesAFailedRender)
{
    TempFolder tmp;
    // Plain text stands in for an earlier render, so any write to the file would show in the
    // comparison at the end.
    ASSERT_TRUE ((tmp / "out.wav").replaceWithText ("previous render"));
    const auto run = runRender ({ (tmp / "absent.wav").getFullPathName(), (tmp / "out.wav").getFullPathName() },
                                juce::ChildProcess::wantStdErr);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ ((tmp / "out.wav").loadFileAsString(), "previous render");
}

} // namespace

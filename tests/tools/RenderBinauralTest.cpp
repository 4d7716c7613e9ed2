// morvex-render --binaural: the real binary's headphone render against the
// processor with its switch on, and a state whose switch is on rendered
// without it.

#include "processor/ProcessorRig.h"
#include "support/HostSession.h"
#include "support/RenderRun.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace
{

using tnmx::test::TempFolder;

// Echoes on a few channels of a 7.1.4 bus, so that the ears carry the LFE,
// a side, a top rear and the echoes of the front pair.
const std::pair<const char*, float> kSettings[] {
    { "dryWet", 50.0f }, { "ch1Time", 40.0f }, { "ch2Time", 55.0f }, { "ch1Gain", 0.0f }, { "ch2Gain", 0.0f },
    { "ch1Feedback", 40.0f }, { "ch2Feedback", 40.0f },
};

// One click on each of five rows, each at its own time and level, so that swapped channels would
// show. Row 3 has its click at sample 100 + 111 = 211 with level 0.6 - 0.09 = 0.51; row 10 has it
// at 470 with level 0.3.
juce::AudioBuffer<float> clickInput()
{
    juce::AudioBuffer<float> input (12, 9600);
    input.clear();
    for (int row : { 0, 1, 3, 5, 10 })
        input.setSample (row, 100 + 37 * row, 0.6f - 0.03f * (float) row);
    return input;
}

TEST (RenderBinaural, GivesTheProcessorsSamplesWithTheSwitchOn)
{
    TempFolder tmp;
    const auto input = clickInput();
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", input, 48000));

    // The block size of 100 matches what the rig below is prepared with, so both sides process in
    // the same steps.
    juce::StringArray args { (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--binaural",
                             "--block", "100", "--tail", "0.1" };
    for (const auto& [id, value] : kSettings)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });
    const auto run = tnmx::test::runMorvexRender (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    ASSERT_EQ (out.buffer.getNumChannels(), 2);
    // The tail of 0.1 s at 48000 Hz adds 4800 samples to the 9600 of the input.
    ASSERT_EQ (out.buffer.getNumSamples(), 9600 + 4800);

    tnmx_test::ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::create7point1point4(), 48000.0, 100);
    for (const auto& [id, value] : kSettings)
        rig.set (id, value);
    rig.processor.setHeadphonePreview (true);
    // Prepared again after the switch is set, so that the run starts from a processor prepared
    // with the preview on.
    rig.prepare (juce::AudioChannelSet::create7point1point4(), 48000.0, 100);
    // With this off the signal is given in the bus's channel order, so the loop below copies each
    // row of the file to the channel that busIndex names for it.
    rig.rowOrder = false;
    auto signal = tnmx_test::silence (12, 9600 + 4800);
    for (int r = 0; r < 12; ++r)
        std::copy_n (input.getReadPointer (r), 9600, signal[(size_t) rig.bus.busIndex[(size_t) r]].data());
    const auto want = rig.run (signal);

    for (int ear = 0; ear < 2; ++ear)
    {
        SCOPED_TRACE (ear);
        // Two silent renders would match as well; a peak above 0.05 in each ear rules that out.
        EXPECT_GT (tnmx_test::peakOf (want[(size_t) ear]).second, 0.05f);
        // Samples must be equal exactly, with no tolerance. ASSERT stops at the first difference
        // instead of reporting thousands.
        for (int i = 0; i < out.buffer.getNumSamples(); ++i)
            ASSERT_EQ (out.buffer.getSample (ear, i), want[(size_t) ear][(size_t) i]) << i;
    }
}

// Without --binaural the saved switch must not fold the output to two ears: all 12 channels come
// out, and the tool mentions that the preview is on. Bypass makes the expected output the input
// itself, so no reference render is needed.
TEST (RenderBinaural, AStateWithTheSwitchOnRendersTheLoudspeakersWithoutIt)
{
    TempFolder tmp;
    const auto input = clickInput();
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", input, 48000));
    TavrinMorvexProcessor saved;
    saved.setHeadphonePreview (true);
    const auto state = tnmx::test::saveState (saved);
    ASSERT_TRUE ((tmp / "on.state").replaceWithData (state.getData(), state.getSize()));

    const auto run = tnmx::test::runMorvexRender ({ (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(),
                                                    "--state", (tmp / "on.state").getFullPathName(), "--set", "bypass=on" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("headphone preview is on")) << run.output;
    const auto out = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (out.ok);
    ASSERT_EQ (out.buffer.getNumChannels(), 12);
    // Only the input's 9600 samples are compared; whatever the file holds after them is not looked
    // at.
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}

} // namespace

namespace
{

// The echogram lists the loudspeakers' echoes: a state whose headphone switch
// is on draws the same echoes as one whose switch is off.
TEST (RenderBinaural, TheEchogramIsTheLoudspeakersWhateverTheStatesSwitch)
{
    TempFolder tmp;
    juce::StringArray csv;
    // The run with the switch off comes first, so csv[0] is the reference and csv[1] the run with
    // it on.
    for (bool on : { false, true })
    {
        TavrinMorvexProcessor saved;
        saved.setHeadphonePreview (on);
        const auto state = tnmx::test::saveState (saved);
        const auto stateFile = tmp / (on ? "on.state" : "off.state");
        const auto dataFile = tmp / (on ? "on.csv" : "off.csv");
        ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
        // No input file is given here, so --layout names the loudspeakers.
        const auto run = tnmx::test::runMorvexRender ({ "--echogram-data", dataFile.getFullPathName(), "--layout", "5.1",
                                                        "--state", stateFile.getFullPathName(), "--seconds", "2" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        csv.add (dataFile.loadFileAsString());
    }
    // A missing or empty file loads as an empty string, and two of those would be equal. The
    // length check makes sure there is something to compare.
    EXPECT_GT (csv[0].length(), 40);
    EXPECT_EQ (csv[1], csv[0]);
}

} // namespace

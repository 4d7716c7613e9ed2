// Switching without a click, through morvex-render and its --at automation:
// the same cases as through the processor, on real WAV files.

#include "support/Transitions.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

using namespace tnmx::test;

// Used both to make the input and to turn seconds into sample positions, so the two agree.
constexpr double kRate = 48000.0;

using Signal = std::vector<std::vector<float>>;

// Whole values are written without a decimal part: 2.0f becomes "2", while 0.5f stays "0.5".
juce::String valueText (float value)
{
    return value == std::floor (value) ? juce::String ((int) value) : juce::String (value);
}

/** The ringing input rendered at host blocks of `block`, the case's start set
    with --set and its changes automated with --at. */
Signal renderFile (const SwitchCase& c, int block, const TempFolder& tmp)
{
    // in.wav must already be in the folder. Each call writes to the same out.wav, so the samples
    // are copied into memory before returning.
    juce::StringArray args { (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName(), "--block",
                             juce::String (block) };
    for (const auto& [id, value] : ringingSetUp())
        args.addArray ({ "--set", juce::String (id) + "=" + valueText (value) });
    // Comes after the ringing set-up, so where both name a parameter the case's own value is given
    // last.
    for (const auto& [id, value] : c.start)
        args.addArray ({ "--set", juce::String (id) + "=" + valueText (value) });
    for (const auto& change : c.changes)
        args.addArray ({ "--at", juce::String (change.seconds), juce::String (change.id) + "=" + change.text });

    juce::StringArray command { MORVEX_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    // An empty signal tells the caller that nothing was rendered.
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return {};
    // Read to the end before waiting, or a full pipe could keep the child from exiting.
    const auto messages = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    // Not fatal, since ASSERT_ macros cannot be used in a function that returns a value.
    EXPECT_EQ (process.getExitCode(), 0u) << messages;

    const auto out = readWav (tmp / "out.wav");
    Signal y ((std::size_t) out.buffer.getNumChannels());
    for (int ch = 0; ch < out.buffer.getNumChannels(); ++ch)
        y[(std::size_t) ch].assign (out.buffer.getReadPointer (ch), out.buffer.getReadPointer (ch) + out.buffer.getNumSamples());
    return y;
}

// One switching case together with one host block size.
class RenderSwitching : public ::testing::TestWithParam<std::tuple<SwitchCase, int>>
{
};

TEST_P (RenderSwitching, StepsNoMoreThanTheRingingItself)
{
    const auto& [c, block] = GetParam();
    TempFolder tmp;
    const auto input = ringingInput (2, kRate);
    juce::AudioBuffer<float> in (2, (int) input[0].size());
    for (int ch = 0; ch < 2; ++ch)
        in.copyFrom (ch, 0, input[(std::size_t) ch].data(), in.getNumSamples());
    ASSERT_TRUE (writeWav (tmp / "in.wav", in, kRate));

    // Rendered first and kept in memory, as the reference renders below replace the file.
    const auto output = renderFile (c, block, tmp);
    ASSERT_EQ (output.size(), 2u);
    ASSERT_EQ (output[0].size(), input[0].size());
    const int length = (int) output[0].size();
    const int from = (int) (kRingingFrom * kRate);

    // The reference is the largest sample-to-sample step that the case's steady states make with
    // no switch at all. They are rendered at blocks of 512 whatever size is under test.
    double ringing = 0.0;
    for (const auto& state : steadyStates (c))
        ringing = std::max (ringing, largestStep (renderFile (state, 512, tmp), from, length));
    const double switching = largestStep (output, from, length);
    // A guard on the reference: were the ringing almost silent, the comparison below would say
    // little.
    EXPECT_GT (ringing, 0.005);
    EXPECT_LE (switching, kStepBound * ringing) << "the ringing's own largest step is " << ringing;

    // Bypassed, once the fade is over, the file is the input bit for bit.
    const auto [bypassedFrom, bypassedTo] = bypassedSamples (c, block, kRate, length);
    // When the case has no bypassed stretch the range is empty and nothing is compared.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = bypassedFrom; i < bypassedTo; ++i)
            ASSERT_EQ (output[(std::size_t) ch][(std::size_t) i], input[(std::size_t) ch][(std::size_t) i]) << ch << " " << i;
}

// Every case runs at each of the three block sizes. The size goes into the test's name, as in
// "Block32", because names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P (RenderBlocks, RenderSwitching,
                          ::testing::Combine (::testing::ValuesIn (switchCases()), ::testing::Values (1, 32, 512)),
                          [] (const auto& p) { return std::string (std::get<0> (p.param).name) + "Block" + std::to_string (std::get<1> (p.param)); });

} // namespace

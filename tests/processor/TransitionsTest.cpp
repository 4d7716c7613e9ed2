// Switching without a click, through the real processor: bypass, mode and
// particle count switched at a block boundary (as host automation switches
// them) while the echoes ring, at host blocks of 1, 32 and 512 samples.

#include "ProcessorRig.h"
#include "support/Transitions.h"

#include <tuple>

namespace
{

using namespace tnmx_test;
using namespace tnmx::test;

constexpr double kRate = 48000.0;

class Switching : public ::testing::TestWithParam<std::tuple<SwitchCase, int>>
{
};

/** The ringing input through the processor in blocks of `block`, with the case's changes. */
Signal render (const SwitchCase& c, int block)
{
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::stereo(), kRate, block);
    for (const auto& [id, value] : ringingSetUp())
        rig.set (id, value);
    for (const auto& [id, value] : c.start)
        rig.set (id, value);

    auto& tree = rig.processor.getValueTreeState();
    const auto input = ringingInput (2, kRate);
    auto output = input;
    const int length = (int) input[0].size();
    juce::MidiBuffer midi;
    std::size_t next = 0;
    for (int done = 0; done < length; done += block)
    {
        const int n = std::min (block, length - done);
        for (; next < c.changes.size() && (int) std::floor (c.changes[next].seconds * kRate) < done + n; ++next)
        {
            auto* parameter = tree.getParameter (c.changes[next].id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.changes[next].value));
        }
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(std::size_t) ch].data() + done, n);
        rig.processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, output[(std::size_t) ch].data() + done);
    }
    return output;
}

TEST_P (Switching, StepsNoMoreThanTheRingingItself)
{
    const auto& [c, block] = GetParam();
    const auto output = render (c, block);
    const int length = (int) output[0].size();
    const int from = (int) (kRingingFrom * kRate);

    double ringing = 0.0;
    for (const auto& state : steadyStates (c))
    {
        const double own = largestStep (render (state, 512), from, length);
        EXPECT_GT (own, 0.005);   // every state rings (or plays)
        ringing = std::max (ringing, own);
    }
    const double switching = largestStep (output, from, length);
    EXPECT_LE (switching, kStepBound * ringing) << "the ringing's own largest step is " << ringing;
    RecordProperty ("stepRatio", std::to_string (switching / ringing));

    // Bypassed, once the fade is over, the output is the input bit for bit.
    const auto input = ringingInput (2, kRate);
    const auto [bypassedFrom, bypassedTo] = bypassedSamples (c, block, kRate, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = bypassedFrom; i < bypassedTo; ++i)
            ASSERT_EQ (output[(std::size_t) ch][(std::size_t) i], input[(std::size_t) ch][(std::size_t) i]) << ch << " " << i;
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, Switching, ::testing::Combine (::testing::ValuesIn (switchCases()), ::testing::Values (1, 32, 512)),
                          [] (const auto& p)
                          { return std::string (std::get<0> (p.param).name) + "Block" + std::to_string (std::get<1> (p.param)); });

} // namespace

// Switching without a click, through the real processor: bypass, mode and
// particle count switched at a block boundary (as host automation switches
// them) while the echoes ring, at host blocks of 1, 32 and 512 samples; and
// the bypass and mode fades themselves, their length and their course.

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

/** The ringing input through the processor in blocks of `block`, with the
    case's changes, for its first `seconds`. */
Signal render (const SwitchCase& c, int block, double seconds = kRenderSeconds)
{
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::stereo(), kRate, block);
    for (const auto& [id, value] : ringingSetUp())
        rig.set (id, value);
    for (const auto& [id, value] : c.start)
        rig.set (id, value);

    auto& tree = rig.processor.getValueTreeState();
    auto input = ringingInput (2, kRate);
    for (auto& channel : input)
        channel.resize (std::min (channel.size(), (std::size_t) std::lround (seconds * kRate)));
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

//==============================================================================
/** A switch whose two sides are both known sample by sample, so that the
    output during the fade, y = (1 - m) a + m b, gives the fade's course m
    wherever a and b differ. `a` is the setting left, rendered without the
    switch; `b` the setting switched to, rendered the same way, or silence
    where the side that comes in is a mode whose lines are still empty (no
    delay is shorter than 110 ms) with the output wet only. */
struct FadeCase
{
    SwitchCase switchCase;
    double fadeSeconds;
    bool incomingSilent;
};

/** Test names show the case by its name. */
void PrintTo (const FadeCase& c, std::ostream* os)
{
    *os << c.switchCase.name;
}

/** Seconds: the switch of a ringing case, when every delay has passed two
    or three times. */
constexpr double kFadeAt = 0.4;

std::vector<FadeCase> fadeCases()
{
    return {
        // Into bypass while the echoes ring: from the processed signal to the input.
        { { "BypassOn", {}, { { kFadeAt, "bypass", 1.0f, "on" } } }, 0.010, false },
        // Out of a bypass held from the start, before any echo: from the input
        // to the (wet only, still silent) processed signal.
        { { "BypassOff", { { "dryWet", 100.0f }, { "bypass", 1.0f } }, { { 0.05, "bypass", 0.0f, "off" } } }, 0.010, false },
        // A ringing mode fades out; the one chosen has never run.
        { { "ChannelsToTaps", { { "dryWet", 100.0f } }, { { kFadeAt, "mode", 1.0f, "TAPS" } } }, 0.025, true },
        { { "ParticlesToChannels", { { "dryWet", 100.0f }, { "mode", 2.0f } }, { { kFadeAt, "mode", 0.0f, "CHANNELS" } } },
          0.025, true },
    };
}

class Fades : public ::testing::TestWithParam<std::tuple<FadeCase, int>>
{
};

// The fade is a straight line from the first sample of the block that holds
// the switch to the full change one fade length later, however the host
// blocks the audio. The course is solved to float rounding (about 1e-7), so
// 1e-4 holds the length to the sample: a fade one sample shorter departs
// from the line by 1/480 (bypass) or 1/1200 (mode), one a tenth too short by
// a tenth, an equal-power curve by a fifth.
TEST_P (Fades, RunStraightOverTheirLengthFromTheSwitchingBlock)
{
    const auto& [c, block] = GetParam();
    const auto& change = c.switchCase.changes.back();
    const int start = blockStart (change.seconds, kRate, block);
    const double length = c.fadeSeconds * kRate;
    const double seconds = change.seconds + c.fadeSeconds + 0.01;

    const auto states = steadyStates (c.switchCase);
    const auto y = render (c.switchCase, block, seconds);
    const auto a = render (states[states.size() - 2], block, seconds);
    const auto b = c.incomingSilent ? Signal (y.size(), std::vector<float> (y[0].size(), 0.0f)) : render (states.back(), block, seconds);

    double worst = 0.0;
    int worstAt = -1, seenInFade = 0;
    for (int i = start - 200; i < start + (int) length + 400; ++i)
    {
        const double expected = std::clamp ((i - start + 1) / length, 0.0, 1.0);
        bool seen = false;
        for (std::size_t ch = 0; ch < y.size(); ++ch)
        {
            const double ai = a[ch][(std::size_t) i], bi = b[ch][(std::size_t) i];
            if (std::abs (bi - ai) < 0.05)
                continue;
            const double m = (y[ch][(std::size_t) i] - ai) / (bi - ai);
            seen = true;
            if (std::abs (m - expected) > worst)
            {
                worst = std::abs (m - expected);
                worstAt = i;
            }
        }
        seenInFade += seen && i >= start && i < start + (int) length ? 1 : 0;
    }
    EXPECT_GT (seenInFade, (int) length / 2) << "the two sides differ too rarely to show the fade";
    EXPECT_LE (worst, 1.0e-4) << "at sample " << worstAt - start << " of the fade";
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, Fades, ::testing::Combine (::testing::ValuesIn (fadeCases()), ::testing::Values (1, 512)),
                          [] (const auto& p)
                          { return std::string (std::get<0> (p.param).switchCase.name) + "Block" + std::to_string (std::get<1> (p.param)); });

} // namespace

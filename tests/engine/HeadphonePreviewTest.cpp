/*
 * Tests the headphone preview, which folds a loudspeaker bus down to two ears by convolving
 * channels with measured head responses. A rig owns the bus buffers and passes them through the
 * preview in place, block by block, so after a run the first two buffers hold the ears and the
 * input is gone. The checks go from the response set itself, through arrival time and level per
 * direction, to an exact comparison with direct convolution, the on/off fade and the resampler
 * that adapts responses to another rate. The kernel choice is shared by the tests, so one that
 * changes it must put it back.
 */
#include "engine/ChannelLayout.h"
#include "engine/HeadphonePreview.h"
#include "engine/Kernels.h"
#include "engine/Resampler.h"
#include "engine/hrir/HrirSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using tnmx::HeadphonePreview;
using tnmx::Layout;

constexpr double kPi = 3.14159265358979323846;

// A bus of `layout` as plain buffers, the preview prepared on it and switched
// on from the start.
struct PreviewRig
{
    // The members are initialised in declaration order, and the buffers take their number from the
    // bus, so bus has to stay declared before buffers. Enabling comes before prepare() so that the
    // effect is fully in from the first sample; the convolution test would fail on a fade-in.
    explicit PreviewRig (Layout layout, int numSamples, double rate = 48000.0)
        : bus (tnmx::busChannelsForLayout (layout)),
          buffers ((size_t) bus.numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
    {
        preview.setEnabled (true);
        preview.prepare (rate, bus);
    }

    // Works in place and may be called with any positive block size; the last block is shorter
    // when the size does not divide the length. With 3000 samples and blocks of 331, the tenth
    // block has 21.
    void run (int blockSize)
    {
        const int total = (int) buffers[0].size();
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            float* channels[tnmx::kNumChannels] {};
            for (int c = 0; c < bus.numChannels; ++c)
                channels[c] = buffers[(size_t) c].data() + start;
            // The ears go out on channels 0 and 1. On a mono bus both pointers name channel 0,
            // which is how the preview gets to deliver a single mixed signal.
            preview.process (channels, bus.numChannels, channels[0], channels[bus.numChannels > 1 ? 1 : 0], n);
        }
    }

    tnmx::BusChannels bus;
    std::vector<std::vector<float>> buffers;
    HeadphonePreview preview;
};

double energy (const std::vector<float>& x)
{
    double e = 0.0;
    for (float v : x)
        e += (double) v * v;
    return e;
}

// Index of the first sample whose magnitude reaches the threshold, or -1 if none does. Callers
// assert a lower bound on the result, so a -1 fails there instead of passing as an early arrival.
int arrival (const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) >= threshold)
            return (int) i;
    return -1;
}

float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

TEST (HeadphonePreview, EverySpeakerDirectionHasItsOwnPair)
{
    ASSERT_GT (tnmx::hrirCount(), 0);
    EXPECT_EQ (tnmx::hrirSampleRateHz(), 44100.0);
    // Counts through the enum, so the speakers must stay contiguous from 0 with Unknown last.
    for (int s = 0; s < (int) tnmx::Speaker::Unknown; ++s)
    {
        const auto info = tnmx::describeSpeaker ((tnmx::Speaker) s);
        SCOPED_TRACE (tnmx::speakerName ((tnmx::Speaker) s));
        // Speakers without a direction have no pair to look up.
        if (! info.directional)
            continue;
        // The lookup returns the nearest direction, which would quietly accept a neighbour. The
        // exact comparisons below make sure the set contains the speaker's own angles.
        const auto& d = tnmx::hrirDirection (HeadphonePreview::nearestDirection (info.azimuthDeg, info.elevationDeg));
        EXPECT_EQ (d.azimuthDeg, info.azimuthDeg);
        EXPECT_EQ (d.elevationDeg, info.elevationDeg);
        double e = 0.0;
        for (int k = 0; k < tnmx::hrirLength(); ++k)
        {
            ASSERT_TRUE (std::isfinite (d.left[k]) && std::isfinite (d.right[k]));
            e += (double) d.left[k] * d.left[k] + (double) d.right[k] * d.right[k];
        }
        EXPECT_GT (e, 0.05);
    }
}

// A click on one loudspeaker channel: which ear hears it first and louder.
enum class Side { Left, Right, Both };

// One row of the click test. The channel is an index into the bus of that layout, so the same
// index can mean different speakers: 8 is Ltf in 7.1.4 but Lts in 7.1.2.
struct DirectionCase
{
    Layout layout;
    int channel;
    Side side;
    double minDifferenceDb;   // how much louder the near ear is (Both: at most 0.01 dB apart)
};

const DirectionCase kDirectionCases[] {
    { Layout::Stereo, 0, Side::Left, 3.0 },        // L, -30
    { Layout::Stereo, 1, Side::Right, 3.0 },       // R, +30
    { Layout::Surround714, 2, Side::Both, 0.0 },   // C
    { Layout::Surround714, 3, Side::Both, 0.0 },   // LFE
    { Layout::Surround51, 4, Side::Left, 10.0 },   // Ls, -110
    { Layout::Surround51, 5, Side::Right, 10.0 },  // Rs, +110
    { Layout::Surround714, 4, Side::Left, 10.0 },  // Lss, -100
    { Layout::Surround714, 5, Side::Right, 10.0 }, // Rss, +100
    { Layout::Surround714, 6, Side::Left, 3.0 },   // Lrs, -150
    { Layout::Surround714, 7, Side::Right, 3.0 },  // Rrs, +150
    { Layout::Surround714, 8, Side::Left, 3.0 },   // Ltf, -45/45
    { Layout::Surround714, 9, Side::Right, 3.0 },  // Rtf, +45/45
    { Layout::Surround714, 10, Side::Left, 3.0 },  // Ltr, -135/45
    { Layout::Surround714, 11, Side::Right, 3.0 }, // Rtr, +135/45
    { Layout::Surround712, 8, Side::Left, 6.0 },   // Lts, -90/45
    { Layout::Surround712, 9, Side::Right, 6.0 },  // Rts, +90/45
};

TEST (HeadphonePreview, ClickOnOneSpeakerReachesItsSideFirstAndLouder)
{
    for (const auto& k : kDirectionCases)
    {
        SCOPED_TRACE (std::string (tnmx::layoutName (k.layout)) + " " + tnmx::channelName (k.layout, k.channel));
        PreviewRig rig (k.layout, 1024);
        // The click sits at 100 and not at 0, so that the assertions on arrival can also catch
        // output that comes before its input.
        rig.buffers[(size_t) k.channel][100] = 1.0f;
        rig.run (64);

        const auto& left = rig.buffers[0];
        const auto& right = rig.buffers[1];
        for (size_t c = 2; c < rig.buffers.size(); ++c)
            EXPECT_EQ (peakOf (rig.buffers[c]), 0.0f) << "channel " << c << " must fall silent";

        // Positive when the left ear is louder, which is why the right-hand cases compare with the
        // negated minimum.
        const double ratioDb = 10.0 * std::log10 (energy (left) / energy (right));
        // Each ear's arrival: its first sample at a quarter of its own peak.
        const int leftFirst = arrival (left, 0.25f * peakOf (left)), rightFirst = arrival (right, 0.25f * peakOf (right));
        ASSERT_GE (leftFirst, 100);
        ASSERT_GE (rightFirst, 100);
        switch (k.side)
        {
            case Side::Left:
                EXPECT_GT (ratioDb, k.minDifferenceDb);
                EXPECT_LT (leftFirst, rightFirst);
                break;
            case Side::Right:
                EXPECT_LT (ratioDb, -k.minDifferenceDb);
                EXPECT_LT (rightFirst, leftFirst);
                break;
            case Side::Both:
                // Centre and LFE must reach both ears alike, in level and to the very sample.
                EXPECT_NEAR (ratioDb, 0.0, 0.01);
                EXPECT_EQ (leftFirst, rightFirst);
                break;
        }
    }
}

TEST (HeadphonePreview, LfeReachesBothEarsAtUnityAndMonoGetsTheMeanOfTheEars)
{
    PreviewRig lfe (Layout::Surround51, 256);
    for (int i = 0; i < 256; ++i)
        lfe.buffers[3][(size_t) i] = 0.5f * (float) std::sin (0.05 * i);
    // Copied before the run, since processing in place replaces the contents of the bus.
    const auto input = lfe.buffers[3];
    lfe.run (64);
    EXPECT_EQ (lfe.buffers[0], input);
    EXPECT_EQ (lfe.buffers[1], input);

    PreviewRig mono (Layout::Mono, 512);
    mono.buffers[0][10] = 1.0f;
    mono.run (512);
    const float* l = mono.preview.getLeftResponse (0);
    const float* r = mono.preview.getRightResponse (0);
    ASSERT_NE (l, nullptr);
    // A single click of 1 at sample 10 makes the output the response itself, shifted by 10. The
    // mono bus must carry the average of both ears, not their sum.
    for (int i = 0; i < mono.preview.getLength(); ++i)
        ASSERT_FLOAT_EQ (mono.buffers[0][(size_t) (10 + i)], 0.5f * (l[i] + r[i])) << i;
    EXPECT_GT (energy (mono.buffers[0]), 0.5);
}

// The preview against a plain convolution of the same responses, in double,
// for a 7.1.4 bus fed a different signal on every channel.
TEST (HeadphonePreview, EqualsDirectConvolutionAtEveryBlockSize)
{
    constexpr int kSamples = 3000;
    // A repeatable hash stands in for noise, so the reference and the rigs can each compute the
    // same sample on demand. Values lie within -0.5 and 0.5, except for the click of 0.9 added at
    // sample 5.
    auto signal = [] (int c, int i) {
        // Noise-like, different per channel, with a click to excite the whole response.
        const unsigned h = (unsigned) (i * 2654435761u) ^ (unsigned) (c * 40503u + 17u);
        return (float) ((int) (h % 2001u) - 1000) / 2000.0f + (i == 5 ? 0.9f : 0.0f);
    };

    PreviewRig reference (Layout::Surround714, kSamples);
    const int length = reference.preview.getLength();
    // More than 256 taps reach back over several blocks of 64, so the comparison covers the
    // history carried from one block to the next.
    ASSERT_GT (length, 256);
    std::vector<double> wantL (kSamples, 0.0), wantR (kSamples, 0.0);
    for (int c = 0; c < 12; ++c)
    {
        const float* hl = reference.preview.getLeftResponse (c);
        const float* hr = reference.preview.getRightResponse (c);
        for (int n = 0; n < kSamples; ++n)
        {
            // A null response marks a channel that is not convolved, the LFE here. It goes to both
            // ears at unity.
            if (hl == nullptr)
            {
                wantL[(size_t) n] += signal (c, n);
                wantR[(size_t) n] += signal (c, n);
                continue;
            }
            // The bound k <= n treats the input before the first sample as silence, matching a
            // freshly prepared preview.
            for (int k = 0; k <= n && k < length; ++k)
            {
                wantL[(size_t) n] += (double) hl[k] * signal (c, n - k);
                wantR[(size_t) n] += (double) hr[k] * signal (c, n - k);
            }
        }
    }

    // Both builds of the convolution, where the CPU has the wider one.
    for (auto set : { tnmx::KernelSet::baseline, tnmx::KernelSet::avx2 })
    for (int blockSize : { 1, 64, 512, 331 })
    {
        // The trace prints the name of the kernels really in use, which can differ from the set
        // asked for on a CPU without AVX2.
        tnmx::useKernels (set);
        SCOPED_TRACE (std::string (tnmx::kernels().name) + ", block " + std::to_string (blockSize));
        PreviewRig rig (Layout::Surround714, kSamples);
        for (int c = 0; c < 12; ++c)
            for (int i = 0; i < kSamples; ++i)
                rig.buffers[(size_t) c][(size_t) i] = signal (c, i);
        rig.run (blockSize);
        double worst = 0.0;
        for (int n = 0; n < kSamples; ++n)
        {
            worst = std::max (worst, std::abs (rig.buffers[0][(size_t) n] - wantL[(size_t) n]));
            worst = std::max (worst, std::abs (rig.buffers[1][(size_t) n] - wantR[(size_t) n]));
        }
        // Leaves room for single-precision rounding over the 12 summed channels, since the
        // reference is computed in double.
        EXPECT_LT (worst, 2e-5);
    }
    // The selection outlives this test, so the wider set is chosen again for whatever runs next.
    tnmx::useKernels (tnmx::KernelSet::avx2);
}

TEST (HeadphonePreview, OffLeavesTheBufferUntouchedAndTheSwitchFades)
{
    constexpr int kSamples = 4000;
    PreviewRig rig (Layout::Stereo, kSamples);
    rig.preview.setEnabled (false);
    // The rig's constructor has already prepared the preview as enabled. Preparing again after
    // switching off makes it start fully off, with no fade-out to disturb the first samples.
    rig.preview.prepare (48000.0, rig.bus);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kSamples; ++i)
            rig.buffers[(size_t) c][(size_t) i] = (float) std::sin (0.01 * i + c) * 0.3f + 1e-30f;
    const auto input = rig.buffers;
    rig.run (100);
    ASSERT_EQ (0, std::memcmp (rig.buffers[0].data(), input[0].data(), sizeof (float) * kSamples));
    ASSERT_EQ (0, std::memcmp (rig.buffers[1].data(), input[1].data(), sizeof (float) * kSamples));

    // On from sample 1000 and off again from 3000, at one sample per block:
    // 10 ms to either side, and untouched once the fade out is over.
    rig.buffers = input;
    // What a preview that was on from the very start would give. It serves as the wet side of the
    // expected mix.
    std::vector<std::vector<float>> on (input);
    {
        PreviewRig full (Layout::Stereo, kSamples);
        full.buffers = input;
        full.run (1);
        on = full.buffers;
    }
    for (int i = 0; i < kSamples; ++i)
    {
        rig.preview.setEnabled (i >= 1000 && i < 3000);
        float* channels[2] { rig.buffers[0].data() + i, rig.buffers[1].data() + i };
        rig.preview.process (channels, 2, channels[0], channels[1], 1);
    }
    // 480 samples for a fade of 10 ms.
    const int fade = (int) (HeadphonePreview::kFadeSeconds * 48000.0);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        for (int i = 0; i < kSamples; ++i)
        {
            const auto got = rig.buffers[(size_t) c][(size_t) i];
            // Once faded in, the output must match the preview that was never off. Its responses
            // reach back before the switch, so the preview has to keep its input history up to
            // date even while it is off.
            if (i < 1000 || i >= 3000 + fade)
                ASSERT_EQ (got, input[(size_t) c][(size_t) i]) << i;
            else if (i >= 1000 + fade && i < 3000)
                ASSERT_NEAR (got, on[(size_t) c][(size_t) i], 1e-6) << i;
            else
            {
                // The mix moves on the very sample of the switch. Sample 1000 has m = 1/480 and
                // sample 1479 reaches 1; on the way out, sample 3000 has 479/480 and sample 3479
                // is back at 0.
                const double m = i < 3000 ? (i - 999) / (double) fade : 1.0 - (i - 2999) / (double) fade;
                ASSERT_NEAR (got, (1.0 - m) * input[(size_t) c][(size_t) i] + m * on[(size_t) c][(size_t) i], 1e-6) << i;
            }
        }
    }
}

// A smooth tone burst of the source rate, taken to other rates, against the
// same burst computed at the new rate; and a tone above the lower Nyquist
// frequency, which must go.
TEST (HeadphonePreview, ResamplerIsBandLimitedAndKeepsTheGain)
{
    struct Case
    {
        double toRate, toneHz, maxErrorDb;
        bool rejected;
    };
    const Case cases[] {
        { 44100.0, 3000.0, -120.0, false }, { 48000.0, 1000.0, -70.0, false },  { 48000.0, 15000.0, -70.0, false },
        { 96000.0, 7000.0, -70.0, false },  { 22050.0, 2500.0, -70.0, false },  { 22050.0, 15000.0, -60.0, true },
        { 192000.0, 19000.0, -60.0, false },
    };
    constexpr int kLength = 400;
    constexpr double kFrom = 44100.0;
    // A sine under a Gaussian centred on sample 200 with a width of 40 samples. Both ends of the
    // 400 samples lie 5 widths out, where the envelope is about 4e-6, so cutting it off adds no
    // audible edge to the measurement.
    auto burst = [] (double hz, double t) {
        const double centre = 200.0 / kFrom, width = 40.0 / kFrom;
        return std::exp (-0.5 * std::pow ((t - centre) / width, 2.0)) * std::sin (2.0 * kPi * hz * t);
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (std::to_string (k.toRate) + " Hz, tone " + std::to_string (k.toneHz));
        std::vector<float> in (kLength);
        for (int i = 0; i < kLength; ++i)
            in[(size_t) i] = (float) burst (k.toneHz, i / kFrom);
        const auto out = tnmx::resampleResponse (in.data(), kLength, kFrom, k.toRate);
        const double ratio = k.toRate / kFrom;
        // The length in seconds is kept and rounded up to whole samples: 400 samples at 44.1 kHz
        // become 436 at 48 kHz.
        ASSERT_EQ ((int) out.size(), (int) std::ceil (kLength * ratio));
        double err = 0.0, ref = 0.0;
        for (size_t m = 0; m < out.size(); ++m)
        {
            const double want = k.rejected ? 0.0 : burst (k.toneHz, m / k.toRate);
            // The resampler scales its output by 1 / ratio, because a response at a higher rate
            // has more taps and their sum would otherwise raise the gain of the convolution.
            // Multiplying by the ratio makes it comparable with the burst again.
            const double got = out[m] * ratio;
            err += (got - want) * (got - want);
            // The reference is the energy of the tone even when it should vanish, so for 15 kHz at
            // a rate of 22.05 kHz the error reads as the level of what is left of it.
            ref += std::pow (burst (k.toneHz, m / k.toRate), 2.0);
        }
        // The 1e-30 keeps the logarithm finite when the error is exactly zero, giving -300 dB.
        EXPECT_LT (10.0 * std::log10 (err / ref + 1e-30), k.maxErrorDb);
    }
}

} // namespace

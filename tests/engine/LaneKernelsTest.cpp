// The vector-lane kernels against the scalar filters they stand for, and the
// two builds of every kernel (baseline and AVX2) against each other.

#include "engine/DelayLine.h"
#include "engine/Filters.h"
#include "engine/Kernels.h"
#include "engine/LaneKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Each lane of the cut filters gives the bits of a CutFilter of its own,
// low cut then high cut, for every channel count and with either stage out,
// over signals that end in silence (where the states are flushed).
TEST (LaneKernels, CutLanesGiveEachChannelsCutFilterBits)
{
    // A fixed seed repeats the same noise on each run, so a failing sample can be reproduced.
    std::mt19937 random (3);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    constexpr int n = 200;
    for (int channels = 1; channels <= tnmx::kNumChannels; ++channels)
        for (int stages = 1; stages <= 3; ++stages)
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, stages " + std::to_string (stages));
            // Bit 0 of stages switches the low cut and bit 1 the high cut: 1 is low cut alone, 2
            // high cut alone, 3 both. Zero is left out, as no filter would run.
            const bool lowOn = (stages & 1) != 0, highOn = (stages & 2) != 0;
            tnmx::CutFilter low, high;
            low.prepare (48000.0);
            high.prepare (48000.0);
            low.setCutoff (120.0);
            high.setCutoff (7000.0);
            // The shapes are taken after setCutoff, so the lanes run on the same coefficients as
            // the scalar filters.
            const tnmx::CutShape lowShape = low.shape, highShape = high.shape;

            // Samples are interleaved with width, not channels, as the stride: lane c of sample i
            // is at i * width + c. The whole width is filled and compared, including any lanes
            // beyond the channel count.
            const int width = tnmx::laneCount (channels);
            std::vector<double> x ((std::size_t) (n * width)), expected ((std::size_t) (n * width));
            // Samples 0 to 99 are noise and 100 to 199 are silence. Lane c is scaled by 1 + c, so
            // lanes differ in level as well as in content and a mix-up between them would show.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < width; ++c)
                    x[(std::size_t) (i * width + c)] = i < n / 2 ? u (random) * (1.0 + c) : 0.0;

            // The expected values must be computed first, because runCutLanes overwrites x in
            // place. Each lane starts from fresh copies of the prepared filters, so no state
            // passes from one lane to the next.
            for (int c = 0; c < width; ++c)
            {
                auto l = low, h = high;
                for (int i = 0; i < n; ++i)
                {
                    double v = x[(std::size_t) (i * width + c)];
                    if (lowOn)
                        v = l.highpass (v);
                    if (highOn)
                        v = h.lowpass (v);
                    expected[(std::size_t) (i * width + c)] = v;
                }
            }

            // The states live outside the calls, one object per stage, and a null pointer leaves
            // that stage out.
            tnmx::CutLanes lowLanes, highLanes;
            // Run in two calls: the states carry over.
            tnmx::runCutLanes (x.data(), channels, n / 2, lowOn ? &lowLanes : nullptr, lowShape, highOn ? &highLanes : nullptr, highShape);
            // The second call starts at sample 100, exactly where the silence begins, so its
            // output at first comes entirely from the states the first call left behind.
            tnmx::runCutLanes (x.data() + n / 2 * width, channels, n / 2, lowOn ? &lowLanes : nullptr, lowShape,
                               highOn ? &highLanes : nullptr, highShape);
            // The comparison is exact, with no tolerance. The message turns the flat index back
            // into a position: with a width of 4, k = 10 is sample 2, lane 2.
            for (std::size_t k = 0; k < x.size(); ++k)
                ASSERT_EQ (x[k], expected[k]) << "sample " << k / (std::size_t) width << " lane " << k % (std::size_t) width;
        }
}

// Each lane of the air kernel gives the bits of the voice's own AirFilter,
// for every voice count up to the sixteen taps, into the flushed silence.
TEST (LaneKernels, AirLanesGiveEachVoicesAirFilterBits)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    constexpr int n = 240;
    for (const auto set : { tnmx::KernelSet::baseline, tnmx::KernelSet::avx2 })
        for (int voices = 1; voices <= 16; ++voices)
        {
            SCOPED_TRACE (std::string (tnmx::kernelsOf (set).name) + ", " + std::to_string (voices) + " voices");
            const int width = tnmx::airLaneCount (voices);
            std::vector<double> x ((std::size_t) (n * width)), expected ((std::size_t) (n * width));
            // Noise fills the first 80 samples and the other 160 are silent, giving the filter
            // states a long decay.
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < width; ++k)
                    x[(std::size_t) (i * width + k)] = i < n / 3 ? u (random) : 0.0;
            // Both arrays hold sixteen entries and are filled up to width, so airLaneCount must
            // not exceed 16 for the voice counts tried here.
            double coefficient[16], state[16];
            for (int k = 0; k < width; ++k)
            {
                tnmx::AirFilter f;
                f.prepare (48000.0);
                // The argument differs by lane, from 10 in lane 0 to 85 in lane 15, so a
                // coefficient applied to the wrong lane changes the result.
                f.update (10.0 + 5.0 * k);
                // A nonzero starting state checks that the kernel picks up the states it is
                // handed. It is copied into state[k] before the scalar loop, which would otherwise
                // have moved it on.
                f.state = 0.1 * u (random);
                coefficient[k] = f.coefficient;
                state[k] = f.state;
                for (int i = 0; i < n; ++i)
                    expected[(std::size_t) (i * width + k)] = f.processEnabled (x[(std::size_t) (i * width + k)]);
            }
            tnmx::kernelsOf (set).airLanes (x.data(), voices, n, coefficient, state);
            for (std::size_t k = 0; k < x.size(); ++k)
                ASSERT_EQ (x[k], expected[k]) << "sample " << k / (std::size_t) width << " lane " << k % (std::size_t) width;
        }
}

// Both builds of every kernel on the same inputs, at every length up to a
// pass and from every alignment: the same bits, as neither fuses a multiply
// and an add. Where the CPU has no AVX2 both are the baseline, and the
// forced choice is what runs.
TEST (Kernels, BaselineAndAvx2GiveTheSameBits)
{
    const auto& base = tnmx::kernelsOf (tnmx::KernelSet::baseline);
    const auto& wide = tnmx::kernelsOf (tnmx::KernelSet::avx2);
    EXPECT_STREQ (base.name, "baseline");
    EXPECT_STREQ (wide.name, tnmx::cpuHasAvx2() ? "avx2" : "baseline");

    tnmx::useKernels (tnmx::KernelSet::baseline);
    // Addresses are compared, not contents: kernels() must return the very table that kernelsOf
    // gives for the chosen set.
    EXPECT_EQ (&tnmx::kernels(), &base);
    tnmx::useKernels (tnmx::KernelSet::avx2);
    EXPECT_EQ (&tnmx::kernels(), &wide);

    std::mt19937 random (11);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<float> line (400);
    for (auto& v : line)
        v = (float) u (random);
    std::vector<double> x (300), w (300), y1 (300), y2 (300);
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        x[k] = u (random);
        // Maps the range -1 to 1 onto 0 to 1, which suits w as the weights of crossfadeMix. The
        // other kernels reuse it as a plain signal.
        w[k] = 0.5 + 0.5 * u (random);
    }
    // Compares y1 and y2 over the n samples from offset. The captures are references, so it sees
    // whatever the buffers hold at the time of the call. A failed ASSERT leaves just this lambda,
    // and the loop goes on to the next kernel.
    const auto same = [&] (const char* what, int offset, int n)
    {
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (y1[(std::size_t) (offset + k)], y2[(std::size_t) (offset + k)]) << what << ", n " << n << ", sample " << k;
    };
    // An AVX2 register holds four doubles, so offsets 0 to 3 start the buffers at each position
    // relative to such a group.
    for (int offset = 0; offset < 4; ++offset)
        for (int n = 0; n <= 256; n += (n < 20 ? 1 : 17))
        {
            SCOPED_TRACE ("offset " + std::to_string (offset));
            base.stillRead (line.data() + 2 + offset, 0.1, 0.7, 0.3, -0.1, n, y1.data() + offset);
            wide.stillRead (line.data() + 2 + offset, 0.1, 0.7, 0.3, -0.1, n, y2.data() + offset);
            same ("stillRead", offset, n);

            // At least one element, so that data() is a real pointer even when n is 0.
            std::vector<double> delays ((std::size_t) std::max (n, 1));
            for (int k = 0; k < n; ++k)
                delays[(std::size_t) k] = 40.0 + 0.37 * k + 0.2 * u (random);
            base.glideRead (line.data(), 200 + offset, delays.data(), n, y1.data() + offset);
            wide.glideRead (line.data(), 200 + offset, delays.data(), n, y2.data() + offset);
            same ("glideRead", offset, n);

            std::vector<double> glideSum1 (x), glideSum2 (x), decay (257);
            for (std::size_t k = 0; k < decay.size(); ++k)
                decay[k] = std::pow (0.995, (double) k);
            base.glideReadGain (line.data(), 200 + offset, 40.0, 9.3, decay.data(), 0.61, n, y1.data() + offset, glideSum1.data() + offset);
            wide.glideReadGain (line.data(), 200 + offset, 40.0, 9.3, decay.data(), 0.61, n, y2.data() + offset, glideSum2.data() + offset);
            same ("glideReadGain", offset, n);
            // The sums are moved into y1 and y2 because that is where the lambda looks.
            y1 = glideSum1;
            y2 = glideSum2;
            same ("glideReadGain's sum", offset, n);

            // rampAdd adds to what is already there, so both outputs must start from the same
            // contents.
            y1 = x;
            y2 = x;
            base.rampAdd (w.data() + offset, 0.3, 0.001, n, y1.data() + offset);
            wide.rampAdd (w.data() + offset, 0.3, 0.001, n, y2.data() + offset);
            same ("rampAdd", offset, n);

            // This kernel and multiplyAdd carry on from the previous result instead of a fresh
            // copy, so a difference in an earlier step could show up again here.
            base.crossfadeMix (w.data() + offset, x.data(), n, y1.data() + offset);
            wide.crossfadeMix (w.data() + offset, x.data(), n, y2.data() + offset);
            same ("crossfadeMix", offset, n);

            base.multiplyAdd (w.data() + offset, 0.77, n, y1.data() + offset);
            wide.multiplyAdd (w.data() + offset, 0.77, n, y2.data() + offset);
            same ("multiplyAdd", offset, n);

            std::vector<double> sum1 (x), sum2 (x);
            base.stillReadGain (line.data() + 2 + offset, 0.1, 0.7, 0.3, -0.1, 0.83, n, y1.data() + offset, sum1.data() + offset);
            wide.stillReadGain (line.data() + 2 + offset, 0.1, 0.7, 0.3, -0.1, 0.83, n, y2.data() + offset, sum2.data() + offset);
            same ("stillReadGain", offset, n);
            y1 = sum1;
            y2 = sum2;
            same ("stillReadGain's sum", offset, n);

            // The six sources start at different alignments, independent of the output's. The
            // gains mix cases: source 2 starts at zero and ramps, while sources 1 and 4 have a
            // zero step and hold a constant gain.
            const double* outs[] { w.data() + offset, x.data(), w.data() + 7, x.data() + 3, w.data() + 1, x.data() + 9 };
            const double from[] { 0.3, -0.2, 0.0, 0.9, 0.45, 0.1 }, steps[] { 0.001, 0.0, -0.002, 0.0004, 0.0, -0.0001 };
            y1 = x;
            y2 = x;
            base.rampAddMany (outs, from, steps, 6, n, y1.data() + offset);
            wide.rampAddMany (outs, from, steps, 6, n, y2.data() + offset);
            same ("rampAddMany", offset, n);
        }

    tnmx::CutFilter f;
    f.prepare (48000.0);
    f.setCutoff (300.0);
    const tnmx::CutShape shape = f.shape;
    for (int lanes = 1; lanes <= tnmx::kNumChannels; ++lanes)
    {
        SCOPED_TRACE (std::to_string (lanes) + " lanes");
        // Keeps n times the width within 300 values: a width of 1 runs 256 samples, a width of 4
        // runs 300 / 4 = 75.
        const int n = 256 * tnmx::laneCount (lanes) <= (int) x.size() ? 256 : (int) x.size() / tnmx::laneCount (lanes);
        std::vector<double> a ((std::size_t) (n * tnmx::laneCount (lanes))), b;
        for (auto& v : a)
            v = u (random);
        // The kernels work in place, so each build needs its own copy of the input, and its own
        // filter states below.
        b = a;
        tnmx::CutLanes low1, high1, low2, high2;
        base.cutLanes (a.data(), lanes, n, &low1, shape, &high1, shape);
        wide.cutLanes (b.data(), lanes, n, &low2, shape, &high2, shape);
        for (std::size_t k = 0; k < a.size(); ++k)
            ASSERT_EQ (a[k], b[k]) << k;
    }
}

// The fused kernels the particle cloud runs give exactly what their parts
// give one after another: a still read then its gain, and any number of
// ramping sources added to a loudspeaker one source at a time.
TEST (Kernels, FusedKernelsGiveTheBitsOfTheirParts)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<float> line (400);
    for (auto& v : line)
        v = (float) u (random);
    constexpr int kSources = 11;
    std::vector<std::vector<double>> outs (kSources, std::vector<double> (256));
    std::vector<double> from (kSources), steps (kSources), wet (256);
    for (int k = 0; k < kSources; ++k)
    {
        for (auto& v : outs[(std::size_t) k])
            v = u (random);
        // Sources 0, 3, 6 and 9 start at zero gain, and 1, 5 and 9 have no step. Source 9 is
        // therefore silent throughout, and 1 and 5 hold a constant gain.
        from[(std::size_t) k] = k % 3 == 0 ? 0.0 : u (random);
        steps[(std::size_t) k] = k % 4 == 1 ? 0.0 : 0.003 * u (random);
    }
    for (auto& v : wet)
        v = u (random);

    for (auto set : { tnmx::KernelSet::baseline, tnmx::KernelSet::avx2 })
    {
        const auto& kernels = tnmx::kernelsOf (set);
        SCOPED_TRACE (kernels.name);
        for (int n : { 1, 3, 8, 15, 16, 61, 256 })
        {
            SCOPED_TRACE ("n " + std::to_string (n));
            // Outputs start at zero and sums at wet over the full 256 samples. The whole vectors
            // are compared, so a fused kernel that wrote past n would be caught as well.
            std::vector<double> y (256), parts (256), sum (wet), partsSum (wet);
            kernels.stillReadGain (line.data() + 5, 0.2, 0.6, 0.4, -0.2, 0.71, n, y.data(), sum.data());
            kernels.stillRead (line.data() + 5, 0.2, 0.6, 0.4, -0.2, n, parts.data());
            for (int i = 0; i < n; ++i)
            {
                // The product is rounded and stored before it is added. A fused kernel that added
                // the unrounded product could differ in the last bit and fail.
                parts[(std::size_t) i] *= 0.71;
                partsSum[(std::size_t) i] += parts[(std::size_t) i];
            }
            EXPECT_EQ (y, parts);
            EXPECT_EQ (sum, partsSum);

            // A gliding head, at delays whose fractions all differ: a glide
            // from 30 samples towards 90.3.
            std::vector<double> decay (256), delays ((std::size_t) n);
            // The exponent is s + 1, so the first sample is already one step into the glide: 90.3
            // - 60.3 * 0.993 = 30.4221.
            for (int s = 0; s < 256; ++s)
                decay[(std::size_t) s] = std::pow (0.993, (double) (s + 1));
            // glideReadGain is given the target, the distance and the decay and must work out
            // these delays itself. For equal bits its arithmetic has to round as this expression
            // does.
            for (int s = 0; s < n; ++s)
                delays[(std::size_t) s] = 90.3 + (30.0 - 90.3) * decay[(std::size_t) s];
            std::vector<double> glideSum (wet), glideParts (256), glidePartsSum (wet);
            kernels.glideReadGain (line.data(), 150, 90.3, 30.0 - 90.3, decay.data(), 0.57, n, y.data(), glideSum.data());
            kernels.glideRead (line.data(), 150, delays.data(), n, glideParts.data());
            for (int i = 0; i < n; ++i)
            {
                const auto si = (std::size_t) i;
                glideParts[si] *= 0.57;
                glidePartsSum[si] += glideParts[si];
            }
            EXPECT_EQ (y, glideParts);
            EXPECT_EQ (glideSum, glidePartsSum);
            // The gliding reads are the line's own reads, bit for bit.
            std::vector<double> reads ((std::size_t) n);
            // Read again without gain, since glideParts has been scaled by 0.57 by now.
            kernels.glideRead (line.data(), 150, delays.data(), n, reads.data());
            // Sample i is read at 150 + i less its delay, from about 119.6 up to about 325 at the
            // longest length, so the positions stay inside the 400 values of line.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (reads[(std::size_t) i], tnmx::DelayLine::readAt (line.data(), 511, 150 + i, 1000.0, delays[(std::size_t) i]))
                    << "sample " << i;

            // Starts at no sources, where both results must remain equal to wet. The pointer list
            // holds all eleven each time, and count alone limits how many are used.
            for (int count = 0; count <= kSources; ++count)
            {
                SCOPED_TRACE ("sources " + std::to_string (count));
                std::vector<const double*> pointers;
                for (const auto& o : outs)
                    pointers.push_back (o.data());
                std::vector<double> many (wet), oneByOne (wet);
                kernels.rampAddMany (pointers.data(), from.data(), steps.data(), count, n, many.data());
                // Floating-point addition depends on order, so rampAddMany has to add its sources
                // in ascending order, as here, to match to the bit.
                for (int k = 0; k < count; ++k)
                    kernels.rampAdd (pointers[(std::size_t) k], from[(std::size_t) k], steps[(std::size_t) k], n, oneByOne.data());
                ASSERT_EQ (many, oneByOne);
            }
        }
    }
}

} // namespace

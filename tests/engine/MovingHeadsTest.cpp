// The block-wise reads of moving heads (glides computed ahead, crossfades as
// two filters and a mix from a table of weights) against the plain
// sample-by-sample voice: one head update, one cubic read, one write per
// sample. They must agree to float rounding, over gliding heads, crossfades
// that span passes, heads too close to read ahead and heads at the line's ends.

#include "engine/DelayVoices.h"
#include "engine/VoiceKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using namespace tnmx;

constexpr double kRate = 48000.0;
constexpr double kDelayTau = 0.040, kGainTau = 0.015, kFeedbackTau = 0.025;

float fadeStepAt (double rate) { return (float) (1.0 / std::max (0.025 * rate, 1.0)); }

/** One delay voice as the engine describes it, one sample at a time. */
struct ReferenceVoice
{
    DelayLine line;
    Smoother delay, gain, feedback;
    DopplerFreeReader reader;
    AirFilter air;

    void prepare()
    {
        line.prepare (kRate);
        air.prepare (kRate);
        delay.prepare (kDelayTau, kRate);
        gain.prepare (kGainTau, kRate);
        feedback.prepare (kFeedbackTau, kRate);
        reader.jumpTo (1.0);
    }

    double process (double in, bool dopplerFree, float fadeStep)
    {
        double y;
        if (dopplerFree)
        {
            reader.update (delay.target, fadeStep);
            y = reader.read (line);
        }
        else
        {
            reader.follow (delay.step());
            y = line.read (reader.delay);
        }
        const double g = gain.step();
        const double f = feedback.step();
        const double yf = air.process (y);
        line.write (limitForLine (f * yf + in));
        return g * y;
    }
};

struct VoiceCase
{
    const char* name;
    bool dopplerFree;
    bool air;
    int changeEvery;   ///< samples between new delay times; 0: every pass
};

class MovingHeads : public ::testing::TestWithParam<VoiceCase>
{
};

// Sixteen voices with feedback, from a head a few samples behind the writes
// (never read ahead) to one gliding at the line's far end, their delay times
// changed again and again, in passes of uneven length.
TEST_P (MovingHeads, VoicesMatchTheSampleBySampleVoice)
{
    const auto& c = GetParam();
    constexpr int N = kNumTaps;
    static DelayVoices<N> voices;   // large: kept off the stack
    static std::vector<ReferenceVoice> reference (N);
    voices.prepare (kRate, kDelayTau, kGainTau, kFeedbackTau);
    voices.reset();
    for (auto& r : reference)
    {
        r = ReferenceVoice {};
        r.prepare();
    }

    const double maxDelay = voices.lines[0].getMaxDelay();
    const auto baseDelay = [&] (int v)
    {
        static constexpr double kBase[N] { 3.0, 5.5, 40.0, 257.3, 300.0, 511.7, 1200.0, 2000.25,
                                           4800.0, 9000.9, 15000.0, 30000.0, 60000.5, 120000.0, 200000.0, 0.0 };
        return v == N - 1 ? maxDelay - 20.0 : kBase[v];
    };
    const auto setTargets = [&] (int step)
    {
        for (int v = 0; v < N; ++v)
        {
            // Swings of up to 40 samples each way (slow glides) or 2000 (fast
            // ones, bending the pitch), the far head past the line's end.
            const double swing = std::min (v % 2 == 0 ? 40.0 : 2000.0, 0.8 * baseDelay (v));
            const double target = std::max (1.0, baseDelay (v) + swing * std::sin (0.7 * step + v));
            const double gainTarget = 0.3 + 0.2 * std::cos (0.3 * step + v);
            const double feedbackTarget = 0.5 + 0.4 * std::sin (0.11 * step + 2 * v);
            for (auto* s : { &voices.delay[(std::size_t) v], &reference[(std::size_t) v].delay })
                s->target = target;
            for (auto* s : { &voices.gain[(std::size_t) v], &reference[(std::size_t) v].gain })
                s->target = gainTarget;
            for (auto* s : { &voices.feedback[(std::size_t) v], &reference[(std::size_t) v].feedback })
                s->target = feedbackTarget;
            const double airAmount = c.air ? 30.0 + 5.0 * v : 0.0;
            voices.air[(std::size_t) v].update (airAmount);
            reference[(std::size_t) v].air.update (airAmount);
        }
    };
    setTargets (0);
    voices.snap();
    for (std::size_t v = 0; v < (std::size_t) N; ++v)
    {
        auto& r = reference[v];
        r.delay.snap();
        r.gain.snap();
        r.feedback.snap();
        r.reader.jumpTo (r.delay.target);
    }

    std::mt19937 random (17);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    std::vector<Chunk> in ((std::size_t) N), out ((std::size_t) N);
    const double* inPtr[N];
    double* outPtr[N];
    int order[N];
    for (int v = 0; v < N; ++v)
    {
        inPtr[v] = in[(std::size_t) v].data();
        outPtr[v] = out[(std::size_t) v].data();
        order[v] = v;
    }

    const float fadeStep = fadeStepAt (kRate);
    static constexpr int kPasses[] { 256, 1, 97, 200, 37, 256, 128, 3, 256 };
    double worst = 0.0, loudest = 0.0;
    int step = 0, untilChange = c.changeEvery;
    std::size_t next = 0;
    for (int done = 0; done < 3 * (int) kRate;)
    {
        const int n = kPasses[next++ % std::size (kPasses)];
        for (auto& chunk : in)
            for (int i = 0; i < n; ++i)
                chunk[(std::size_t) i] = done % 24000 < 6000 ? noise (random) : 0.0;

        voices.run (order, N, inPtr, outPtr, c.dopplerFree, n);
        for (std::size_t v = 0; v < (std::size_t) N; ++v)
            for (int i = 0; i < n; ++i)
            {
                const double expected = reference[v].process (in[v][(std::size_t) i], c.dopplerFree, fadeStep);
                worst = std::max (worst, std::abs (out[v][(std::size_t) i] - expected));
                loudest = std::max (loudest, std::abs (expected));
            }
        done += n;

        untilChange -= n;
        if (c.changeEvery == 0 || untilChange <= 0)
        {
            setTargets (++step);
            untilChange += c.changeEvery;
        }
    }

    EXPECT_GT (loudest, 0.2);   // the echoes are there
    EXPECT_LT (worst, 1.0e-5 * loudest);
}

INSTANTIATE_TEST_SUITE_P (EveryMove, MovingHeads,
                          ::testing::Values (VoiceCase { "glideEveryPass", false, false, 0 },
                                             VoiceCase { "glideEveryPassWithAir", false, true, 0 },
                                             VoiceCase { "glideEvery25ms", false, false, 1200 },
                                             VoiceCase { "crossfadeEvery25ms", true, false, 1200 },
                                             VoiceCase { "crossfadeEvery17ms", true, true, 800 },
                                             VoiceCase { "crossfadeEveryPass", true, false, 0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** A line full of noise. */
DelayLine noiseLine (std::mt19937& random)
{
    DelayLine line;
    line.prepare (kRate);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < line.getLength(); ++i)
        line.data()[i] = noise (random);
    return line;
}

// The particle cloud's reads: one head on a shared line, nothing written
// during the pass. Random head states, crossfades entered at every stage,
// write positions near the line's start (reads that wrap) and heads at both
// ends of the delay range.
TEST (MovingHeadKernels, DopplerFreeReadsMatchTheReaderSampleBySample)
{
    std::mt19937 random (3);
    // Fades of 1102.5, 1200 and 2400 samples.
    static constexpr double kRates[] { 44100.0, 48000.0, 96000.0 };
    CrossfadeTable tables[3];
    for (int r = 0; r < 3; ++r)
        tables[r].prepare (fadeStepAt (kRates[r]));
    ASSERT_EQ (tables[1].fades.size(), 1199u);   // 1200 samples of fade at 48 kHz, the last at 1
    auto line = noiseLine (random);

    for (int trial = 0; trial < 600; ++trial)
    {
        SCOPED_TRACE (trial);
        const auto& table = tables[trial % 3];
        const float fadeStep = fadeStepAt (kRates[trial % 3]);
        const int writeIndex = trial % 4 == 0 ? (int) (random() % 600) : (int) (random() % 262144);
        line.setWriteIndex (writeIndex);
        const double maxDelay = line.getMaxDelay();
        const auto anyDelay = [&]
        {
            const double u = std::uniform_real_distribution<double> (0.0, 1.0) (random);
            switch (random() % 4)
            {
                case 0: return 1.0 + 300.0 * u;
                case 1: return maxDelay - 300.0 * u;
                default: return 1.0 + (maxDelay - 1.0) * u;
            }
        };

        // A reader as the engine leaves it: at rest, or some way into a fade.
        DopplerFreeReader reader;
        reader.jumpTo (anyDelay());
        if (trial % 3 != 0)
        {
            const int into = (int) (random() % (table.fades.size() + 100));
            const double target = anyDelay();
            for (int i = 0; i < into; ++i)
                reader.update (target, fadeStep);
        }
        const double target = trial % 5 == 0 ? reader.delay + 0.3 : anyDelay();
        const int n = 1 + (int) (random() % (unsigned) kChunk);

        DopplerFreeReader expectedReader = reader;
        std::vector<double> expected ((std::size_t) n), y ((std::size_t) n), other ((std::size_t) n);
        for (int i = 0; i < n; ++i)
        {
            expectedReader.update (target, fadeStep);
            expected[(std::size_t) i] = expectedReader.readAt (line.data(), line.getMask(),
                                                               (writeIndex + i) & line.getMask(), maxDelay);
        }

        ASSERT_TRUE (readDopplerFree (line, reader, target, table, n, y.data(), other.data()));
        EXPECT_EQ (reader.fade, expectedReader.fade);
        EXPECT_EQ (reader.delay, expectedReader.delay);
        EXPECT_EQ (reader.previousDelay, expectedReader.previousDelay);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(std::size_t) i], expected[(std::size_t) i], 1.0e-12) << "sample " << i;
    }

    // A fade the table never made (not reached by updates of this step) is left
    // to the caller, untouched.
    DopplerFreeReader odd;
    odd.jumpTo (100.0);
    odd.previousDelay = 300.0;
    odd.fade = 0.123456f;
    line.setWriteIndex (5000);
    std::vector<double> y (16), other (16);
    const DopplerFreeReader before = odd;
    EXPECT_FALSE (readDopplerFree (line, odd, 400.0, tables[1], 16, y.data(), other.data()));
    EXPECT_EQ (odd.fade, before.fade);
    EXPECT_EQ (odd.delay, before.delay);
}

TEST (MovingHeadKernels, GlidingReadsMatchTheSmootherSampleBySample)
{
    std::mt19937 random (11);
    Smoother prototype;
    prototype.prepare (0.060, kRate);
    GlideTable table;
    table.prepare (prototype);
    auto line = noiseLine (random);

    for (int trial = 0; trial < 400; ++trial)
    {
        SCOPED_TRACE (trial);
        const int writeIndex = trial % 4 == 0 ? (int) (random() % 600) : (int) (random() % 262144);
        line.setWriteIndex (writeIndex);
        const double maxDelay = line.getMaxDelay();
        std::uniform_real_distribution<double> u (0.0, 1.0);
        const double from = trial % 3 == 0 ? maxDelay + 50.0 - 400.0 * u (random) : 1.0 + 2000.0 * u (random);
        // Glides of a fraction of a sample per pass up to a few hundred.
        const double range = trial % 2 == 0 ? 600.0 : 12000.0;
        const double to = trial % 7 == 0 ? from + 1.0e-7 : from + range * (u (random) - 0.5);
        const int n = 1 + (int) (random() % (unsigned) kChunk);

        Smoother expectedGlide = prototype, s = prototype;
        expectedGlide.current = s.current = std::max (0.5, from);
        expectedGlide.target = s.target = std::max (0.5, to);
        std::vector<double> expected ((std::size_t) n), delays ((std::size_t) n), y ((std::size_t) n);
        for (int i = 0; i < n; ++i)
            expected[(std::size_t) i] = DelayLine::readAt (line.data(), line.getMask(), (writeIndex + i) & line.getMask(),
                                                           maxDelay, expectedGlide.step());

        glide (s, table, n, delays.data());
        readGliding (line, delays.data(), n, y.data());
        EXPECT_NEAR (s.current, expectedGlide.current, 1.0e-9 * std::max (1.0, std::abs (s.target)));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(std::size_t) i], expected[(std::size_t) i], 1.0e-6) << "sample " << i;
    }
}

} // namespace

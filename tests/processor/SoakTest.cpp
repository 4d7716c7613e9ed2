// A long run of each mode through the processor at the highest feedback every
// voice allows, fed noise bursts and silence in turn, offline and as fast as
// it runs: every output sample finite and within the output guard, no
// voice's line or filter state growing without bound or holding a denormal,
// and the cost of a block at the end no more than at the start.
//
// The suite runs a few minutes of audio per mode; TNMX_SOAK_SECONDS sets the
// length (scripts/soak.sh runs an hour per mode on a Release build).

#include "ProcessorRig.h"

#include "engine/OutputStage.h"
#include "engine/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <vector>

namespace
{

using tnmx_test::ProcessorRig;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBurstSeconds = 2.0, kCycleSeconds = 10.0;   ///< 2 s of noise, then 8 s of silence
constexpr double kScanSeconds = 5.0;                            ///< the lines hold 5.4 s

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double soakSeconds()
{
    if (const char* s = std::getenv ("TNMX_SOAK_SECONDS"))
        if (const double v = std::atof (s); v > 0.0)
            return v;
    return 120.0;
}

double median (std::vector<double> v)
{
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
    return v[v.size() / 2];
}

/** What a look at the voices' state finds. */
struct StateScan
{
    double peak = 0.0;   ///< largest magnitude held by any line or air filter
    long denormals = 0;

    void line (const tnmx::DelayLine& l)
    {
        const float* x = l.data();
        float largest = 0.0f;
        for (int i = 0; i < l.getLength(); ++i)
        {
            const float a = std::abs (x[i]);
            largest = std::max (largest, a);
            denormals += a != 0.0f && a < std::numeric_limits<float>::min();
        }
        peak = std::max (peak, (double) largest);
    }

    void filter (const tnmx::AirFilter& f)
    {
        const double a = std::abs (f.state);
        peak = std::max (peak, a);
        denormals += std::fpclassify (f.state) == FP_SUBNORMAL;
    }
};

StateScan scanVoices (const tnmx::MorvexEngine& engine)
{
    StateScan scan;
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        scan.line (engine.getChannelLine (c));
        scan.filter (engine.getChannelAir (c));
    }
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        scan.line (engine.getTapLine (j));
        scan.filter (engine.getTapAir (j));
    }
    scan.line (engine.getParticleLine());
    scan.filter (engine.getParticleAir());
    return scan;
}

struct SoakMode
{
    const char* name;
    float mode;
};

class Soak : public ::testing::TestWithParam<SoakMode>
{
};

TEST_P (Soak, StaysFiniteBoundedAndAsFastAtEveryFeedbackMaximum)
{
    ProcessorRig rig;
    const auto set = juce::AudioChannelSet::create7point1point4();
    rig.prepare (set, kRate, kBlock);
    rig.set ("mode", GetParam().mode);
    rig.set ("dryWet", 50.0f);
    rig.set ("airAmount", 40.0f);
    rig.set ("lowCut", 120.0f);
    rig.set ("highCut", 8000.0f);
    rig.set ("motionType", 1.0f);   // Rotate CW
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        rig.set (tnmx::channelParamId (c, tnmx::chActive), 1.0f);
        rig.set (tnmx::channelParamId (c, tnmx::chGain), -3.0f);
        rig.set (tnmx::channelParamId (c, tnmx::chFeedback), 95.0f);
    }
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        rig.set (tnmx::tapParamId (j, tnmx::tapOn), 1.0f);
        rig.set (tnmx::tapParamId (j, tnmx::tapFeedback), 95.0f);
    }
    rig.set ("particleCount", 100.0f);
    rig.set ("particleFeedback", 95.0f);

    const double seconds = soakSeconds();
    const long blocks = (long) std::ceil (seconds * kRate / kBlock);
    const long windowBlocks = std::max (1L, std::min ((long) (60.0 * kRate / kBlock), blocks / 3));
    const long cycleBlocks = (long) (kCycleSeconds * kRate / kBlock);
    const long burstBlocks = (long) (kBurstSeconds * kRate / kBlock);
    const long scanBlocks = (long) (kScanSeconds * kRate / kBlock);

    juce::AudioBuffer<float> buffer (set.size(), kBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<double> firstCosts, lastCosts;
    firstCosts.reserve ((std::size_t) windowBlocks);
    lastCosts.reserve ((std::size_t) windowBlocks);
    double firstPeak = 0.0, lastPeak = 0.0, outputPeak = 0.0;
    long outOfGuard = 0, notFinite = 0, denormals = 0;

    for (long b = 0; b < blocks; ++b)
    {
        if (b % cycleBlocks < burstBlocks)
        {
            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, noise (random));
        }
        else
        {
            buffer.clear();
        }

        const double t0 = threadSeconds();
        rig.processor.processBlock (buffer, midi);
        const double cost = threadSeconds() - t0;
        if (b < windowBlocks)
            firstCosts.push_back (cost);
        else if (b >= blocks - windowBlocks)
            lastCosts.push_back (cost);

        for (int c = 0; c < set.size(); ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = buffer.getSample (c, i);
                notFinite += ! std::isfinite (x);
                outOfGuard += std::abs (x) > (float) tnmx::kOutputLimit;
                denormals += std::fpclassify (x) == FP_SUBNORMAL;
                outputPeak = std::max (outputPeak, (double) std::abs (x));
            }

        if (b % scanBlocks == scanBlocks - 1 || b == blocks - 1)
        {
            const auto scan = scanVoices (rig.processor.getEngine());
            denormals += scan.denormals;
            if (b < windowBlocks)
                firstPeak = std::max (firstPeak, scan.peak);
            if (b >= blocks - windowBlocks)
                lastPeak = std::max (lastPeak, scan.peak);
        }
    }

    const double firstCost = median (firstCosts), lastCost = median (lastCosts);
    const double windowSeconds = (double) windowBlocks * kBlock / kRate;
    std::printf ("soak %s: %.0f s of audio; output peak %.2f; voice state peak %.2f in the first %.0f s, %.2f in the "
                 "last; median block cost %.1f us in the first %.0f s, %.1f us in the last (x%.2f)\n",
                 GetParam().name, seconds, outputPeak, firstPeak, windowSeconds, lastPeak, 1.0e6 * firstCost,
                 windowSeconds, 1.0e6 * lastCost, lastCost / firstCost);

    EXPECT_EQ (notFinite, 0);
    EXPECT_EQ (outOfGuard, 0);
    EXPECT_GT (outputPeak, 0.5);   // the echoes ring
    // The voices' state settles where the feedback holds it: nowhere near
    // the lines' limit, no higher at the end than at the start.
    EXPECT_LT (lastPeak, 1000.0);
    EXPECT_LT (lastPeak, 2.0 * firstPeak);
    // No denormal anywhere (the proof that none slows the loop down), and the
    // cost of a block at the end within what the shared machine's load lets a
    // median of thousands of blocks vary; scripts/soak.sh holds it to 1.5x.
    EXPECT_EQ (denormals, 0);
    const char* bound = std::getenv ("TNMX_SOAK_COST_BOUND");
    EXPECT_LT (lastCost, (bound != nullptr ? std::atof (bound) : 3.0) * firstCost);
}

INSTANTIATE_TEST_SUITE_P (EveryMode, Soak,
                          ::testing::Values (SoakMode { "channels", 0.0f }, SoakMode { "taps", 1.0f },
                                             SoakMode { "particles", 2.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace

// Whole impulse responses of particle clouds through the engine against a
// plain cloud run one sample at a time: every particle's read, the panned
// sum into the loudspeakers (gains ramping across each block as the engine
// describes), and the shared line written with the fed-back sum through the
// air filter. Clouds whose shortest delay is shorter than the engine's pass
// make the cloud split each pass into runs; every echo must still land on
// its own sample.

#include "engine/DelayTime.h"
#include "engine/MorvexEngine.h"
#include "engine/VoiceKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{

using namespace tnmx;

constexpr double kRate = 48000.0;

/** The cloud of `params` on `bus`, one sample at a time, 100 % wet. */
class ReferenceCloud
{
public:
    ReferenceCloud (const EngineParameters& p, const BusChannels& bus) : params (p), numChannels (bus.numChannels)
    {
        line.prepare (kRate);
        air.prepare (kRate);
        field.rebuild (params.particles);
        panner.prepare (bus);
        motion.sampleRate = kRate;
        motion.type = params.motionType;
        motion.speed = params.motionSpeed;

        double gainSum = 0.0;
        for (int k = 0; k < field.getCount(); ++k)
        {
            Source s;
            s.delaySamples = delayTargetSamples (field[k].timeMs, kRate, line.getMaxDelay());
            s.gain = levelToGain (field[k].gainDb);
            s.phase = spreadPhase (k);
            s.azimuthDeg = field[k].azimuthDeg;
            s.elevationDeg = field[k].elevationDeg;
            gainSum += s.gain;
            sources.push_back (s);
        }
        feedback = std::clamp (params.particles.feedback, 0.0, 0.95) / std::max (1.0, gainSum);
        air.update (tapAirAmount (params.particles.distance, params.airAmount, params.particles.feedback));

        // Directional channels feed the cloud, scaled by 1 / sqrt (count).
        int directional = 0;
        for (int c = 0; c < numChannels; ++c)
            directional += bus.info[(std::size_t) c].directional ? 1 : 0;
        for (int c = 0; c < numChannels; ++c)
            feedScale[(std::size_t) c] = bus.info[(std::size_t) c].directional ? 1.0 / std::sqrt ((double) directional) : 0.0;
    }

    /** One block of numSamples (channel-major, in place). The gains ramp to
        the positions at the motion clock of a block's start: over that
        block, or where blocks are shorter than 256 samples over as many
        whole blocks as make up 256 samples, the next ramp starting when one
        ends. */
    void processBlock (std::vector<std::vector<float>>& io, int start, int numSamples)
    {
        if (rampAt >= rampLength)
        {
            for (auto& s : sources)
            {
                double az, el;
                motion.movedPosition (s.phase, motionTime, s.azimuthDeg, s.elevationDeg, az, el);
                float g[kNumChannels];
                panner.computeGains (az, el, g);
                s.current = s.target;
                for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
                    s.target[c] = g[c];
                if (first)
                    s.current = s.target;
            }
            first = false;
            rampLength = numSamples * ((255 + numSamples) / numSamples);
            rampAt = 0;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (std::size_t) (start + i);
            double mono = 0.0;
            for (int c = 0; c < numChannels; ++c)
                mono += io[(std::size_t) c][t] * feedScale[(std::size_t) c];

            std::array<double, kNumChannels> wet {};
            double sum = 0.0;
            const double along = (double) (rampAt + i + 1) / rampLength;
            for (const auto& s : sources)
            {
                const double y = s.gain * line.read (s.delaySamples);
                sum += y;
                for (std::size_t c = 0; c < (std::size_t) numChannels; ++c)
                    wet[c] += y * (s.current[c] + (s.target[c] - s.current[c]) * along);
            }
            line.write (limitForLine (feedback * air.process (sum) + mono));
            for (std::size_t c = 0; c < (std::size_t) numChannels; ++c)
                io[c][t] = (float) wet[c];
        }

        rampAt += numSamples;
        motionTime += numSamples / kRate;
    }

private:
    struct Source
    {
        double delaySamples = 0.0, gain = 0.0, phase = 0.0, azimuthDeg = 0.0, elevationDeg = 0.0;
        std::array<double, kNumChannels> current {}, target {};
    };

    EngineParameters params;
    int numChannels;
    DelayLine line;
    AirFilter air;
    ParticleField field;
    Panner3D panner;
    Motion motion;
    std::vector<Source> sources;
    std::array<double, kNumChannels> feedScale {};
    double feedback = 0.0, motionTime = 0.0;
    int rampLength = 0, rampAt = 0;   // samples
    bool first = true;
};

struct CloudCase
{
    const char* name;
    int count;
    double timeMs, timeDiv;
    int motionType;
    bool dopplerFree;
    int block;
};

void PrintTo (const CloudCase& c, std::ostream* os) { *os << c.name; }

class ShortClouds : public ::testing::TestWithParam<CloudCase>
{
};

TEST_P (ShortClouds, ImpulseResponseMatchesTheSampleBySampleCloud)
{
    const auto& c = GetParam();
    EngineParameters p;
    p.mode = 2;
    p.dryWet = 100.0;
    p.lowCut = kLowCutOffHz;
    p.highCut = kHighCutOffHz;
    p.airAmount = 0.4;
    p.dopplerFree = c.dopplerFree;
    p.motionType = c.motionType;
    p.motionSpeed = 3.0;   // a turn in a third of a second: the gains ramp in every block
    p.particles.count = c.count;
    p.particles.time = c.timeMs;
    p.particles.timeDiv = c.timeDiv;
    p.particles.feedback = 0.7;
    p.particles.distance = 0.4;

    const auto bus = busChannelsForLayout (Layout::Surround714);
    const int length = 12000;
    std::vector<std::vector<float>> engineOut ((std::size_t) bus.numChannels, std::vector<float> ((std::size_t) length, 0.0f));
    engineOut[0][0] = 1.0f;   // a click on the left
    engineOut[4][0] = -0.5f;  // and a smaller one on a side
    auto referenceOut = engineOut;

    static MorvexEngine engine;   // large: kept off the stack
    engine.prepare (kRate, bus);
    engine.setParameters (p);
    ReferenceCloud reference (p, bus);

    for (int start = 0; start < length; start += c.block)
    {
        const int n = std::min (c.block, length - start);
        float* channels[kNumChannels];
        for (std::size_t ch = 0; ch < engineOut.size(); ++ch)
            channels[ch] = engineOut[ch].data() + start;
        engine.process (channels, bus.numChannels, n);
        reference.processBlock (referenceOut, start, n);
    }

    double worst = 0.0, loudest = 0.0;
    int worstSample = -1, worstChannel = -1;
    for (std::size_t ch = 0; ch < engineOut.size(); ++ch)
        for (std::size_t i = 0; i < (std::size_t) length; ++i)
        {
            loudest = std::max (loudest, (double) std::abs (referenceOut[ch][i]));
            const double error = std::abs ((double) engineOut[ch][i] - referenceOut[ch][i]);
            if (error > worst)
            {
                worst = error;
                worstSample = (int) i;
                worstChannel = (int) ch;
            }
        }
    EXPECT_GT (loudest, 0.01);   // the echoes are there
    EXPECT_LT (worst, 1.0e-5 * loudest) << "channel " << worstChannel << ", sample " << worstSample;

    if (c.count == 1 && c.timeDiv == 0.0)
    {
        // One particle: silence, then the first echo on its own sample.
        const auto firstSound = [&] (std::size_t ch)
        {
            const auto& y = engineOut[ch];
            return (int) (std::find_if (y.begin(), y.end(), [] (float v) { return std::abs (v) > 1.0e-6f; }) - y.begin());
        };
        int earliest = length;
        for (std::size_t ch = 0; ch < engineOut.size(); ++ch)
            earliest = std::min (earliest, firstSound (ch));
        EXPECT_EQ (earliest, (int) std::lround (c.timeMs * kRate / 1000.0));
    }
}

// Blocks under 256 samples pan every few blocks: 32-sample blocks in ramps
// of eight blocks, 100-sample ones in ramps of three.
// Runs of the cloud are its shortest delay less two samples: 46 at 1 ms, 60
// to 130 for the 2 and 4 ms clouds (their delays spread by 35 %), 22 for the
// spread cloud of 0.5 to 9.5 ms, whose longer particles read past the pass.
INSTANTIATE_TEST_SUITE_P (EveryShortCloud, ShortClouds,
                          ::testing::Values (CloudCase { "oneParticleAt1ms", 1, 1.0, 0.0, 0, false, 512 },
                                             CloudCase { "oneParticleAt1msIn100SampleBlocks", 1, 1.0, 0.0, 0, false, 100 },
                                             CloudCase { "cloudAt2ms", 32, 2.0, 0.35, 0, false, 512 },
                                             CloudCase { "cloudAt2msRotating", 32, 2.0, 0.35, 1, false, 480 },
                                             CloudCase { "cloudAt2msRotatingIn32SampleBlocks", 32, 2.0, 0.35, 1, false, 32 },
                                             CloudCase { "cloudAt4msFloatingIn100SampleBlocks", 24, 4.0, 0.35, 5, false, 100 },
                                             CloudCase { "cloudAt4msRotatingDopplerFree", 32, 4.0, 0.35, 1, true, 512 },
                                             CloudCase { "spreadAcrossThePass", 40, 5.0, 0.9, 5, false, 1024 },
                                             CloudCase { "spreadAcrossThePassDopplerFree", 40, 5.0, 0.9, 4, true, 333 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace

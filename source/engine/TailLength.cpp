#include "engine/TailLength.h"

#include "engine/DelayTime.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    constexpr double kMinus60Db = 0.001;

    /** One voice: first echo `gain` after `delayMs`, each repeat `feedback` of the one before. */
    double voiceTailSeconds (double delayMs, double gain, double feedback) noexcept
    {
        if (! (gain > kMinus60Db) || ! (delayMs >= 0.0))
            return 0.0;
        const double fb = std::clamp (feedback, 0.0, 0.95);
        const double repeats = fb > 0.0 ? std::log (kMinus60Db / gain) / std::log (fb) : 0.0;
        return delayMs * 0.001 * (1.0 + repeats);
    }

    double channelTailSeconds (const EngineParameters& params, int c) noexcept
    {
        const auto& ch = params.channels[(std::size_t) c];
        if (! ch.active)
            return 0.0;
        return voiceTailSeconds (channelDelayTimeMs (params, c), levelToGain (ch.gain), ch.feedback);
    }
} // namespace

double longestEchoTailSeconds() noexcept
{
    return std::min (voiceTailSeconds (5000.0, 1.0, 0.95), kMaxTailSeconds);
}

double echoTailSeconds (const EngineParameters& params, const ParticleField& cloud, const BusChannels& bus) noexcept
{
    const int numChannels = std::clamp (bus.numChannels, 0, kNumChannels);
    const auto isLfe = [&] (int c) { return ! bus.info[(std::size_t) c].directional; };
    double tail = 0.0;

    if (params.mode == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            if (! (isLfe (c) && params.lfeBypass))
                tail = std::max (tail, channelTailSeconds (params, c));
    }
    else
    {
        // Each LFE keeps its own channel echo in the other modes.
        if (! params.lfeBypass)
            for (int c = 0; c < numChannels; ++c)
                if (isLfe (c))
                    tail = std::max (tail, channelTailSeconds (params, c));

        if (params.mode == 1)
        {
            for (int t = 0; t < kNumTaps; ++t)
            {
                const auto& tap = params.taps[(std::size_t) t];
                if (tap.on)
                    tail = std::max (tail, voiceTailSeconds (tapDelayTimeMs (params, t), levelToGain (tap.gain), tap.feedback));
            }
        }
        else
        {
            // The cloud recirculates through one line, each pass "feedback" of
            // the one before; the slowest decay runs through its longest delay,
            // taken at its loudest particle.
            double longestMs = 0.0, loudest = 0.0;
            for (int k = 0; k < std::clamp (cloud.getCount(), 0, kMaxParticles); ++k)
            {
                longestMs = std::max (longestMs, cloud[k].timeMs);
                loudest = std::max (loudest, levelToGain (cloud[k].gainDb));
            }
            tail = std::max (tail, voiceTailSeconds (longestMs, loudest, params.particles.feedback));
        }
    }

    return std::min (tail, kMaxTailSeconds);
}

} // namespace tnmx

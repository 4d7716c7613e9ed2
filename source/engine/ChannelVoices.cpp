/*
 * Translates channel parameters into voice targets and runs the chosen voices between the bus's
 * inputs and wet buffers. `prepare` comes first, then `setTargets` per block before `run`; a bit
 * mask remembers which voices already have current targets.
 */
#include "engine/ChannelVoices.h"

#include "engine/DelayTime.h"

#include <algorithm>

namespace tnmx
{

void ChannelVoices::prepare (double sampleRate)
{
    voices.prepare (sampleRate, 0.040, 0.015, 0.025);
    // Targets are in samples, so a new rate makes them stale even if the parameters stay the same.
    targetsCurrent = 0;
}

void ChannelVoices::setTargets (const EngineParameters& params, double sampleRate, std::uint32_t voiceMask,
                                bool changed) noexcept
{
    if (changed)
        targetsCurrent = 0;
    // With bit 0 current and a mask of 3, only voice 1 is due. A voice left out of a changed call
    // loses its bit and catches up when next asked for.
    const std::uint32_t due = voiceMask & ~targetsCurrent;
    targetsCurrent |= voiceMask;
    const double air = params.airAmount;
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
    {
        if ((due >> c & 1u) == 0)
            continue;
        const auto& ch = params.channels[c];
        const double unsnappedMs = syncedTimeMs (params, ch.time, ch.division, ch.timing);
        const double timeMs = channelDelayTimeMs (params, (int) c);

        voices.delay[c].target = delayTargetSamples (timeMs, sampleRate, voices.lines[c].getMaxDelay());
        voices.gain[c].target = ch.active ? levelToGain (ch.gain) : 0.0;
        voices.feedback[c].target = std::clamp (ch.feedback, 0.0, 0.95);
        voices.air[c].update (channelAirAmount (unsnappedMs, air, ch.feedback));
    }
}

void ChannelVoices::run (const int* cs, int count, VoiceBus& bus, bool dopplerFree, int n, const double* feed,
                         const double* level) noexcept
{
    const double* in[kNumChannels];
    double* out[kNumChannels];
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
    {
        in[c] = bus.in[c].data();
        out[c] = bus.wet[c].data();
    }
    if (feed != nullptr)
        for (int k = 0; k < count; ++k)
        {
            const auto c = (std::size_t) cs[k];
            // The product goes to scratch, leaving the bus input intact for other readers.
            multiply (bus.in[c].data(), feed, fedScratch[c].data(), n);
            in[c] = fedScratch[c].data();
        }

    voices.run (cs, count, in, out, dopplerFree, n);

    // Applied after the voices have run, so it scales the echo without touching what the lines
    // stored.
    if (level != nullptr)
        for (int k = 0; k < count; ++k)
            multiply (out[cs[k]], level, out[cs[k]], n);
}

} // namespace tnmx

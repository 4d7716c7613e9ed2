#include "engine/TapVoices.h"

#include "engine/DelayTime.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

void TapVoices::prepare (double sampleRate)
{
    voices.prepare (sampleRate, 0.040, 0.015, 0.025);
    for (auto& r : ramps)
        r.clear();
    for (std::size_t j = 0; j < phase.size(); ++j)
        phase[j] = spreadPhase ((int) j);
    distanceFrom.fill (-1.0);
    levelFrom.fill (-1000.0);
    targetsCurrent = false;
    pan = {};
    sounding.fill (false);
    reachStale = true;
    places.fill ({});   // the first block pans every tap
}

void TapVoices::setTargets (const EngineParameters& params, double sampleRate, const Motion& motion, double motionTime,
                            const Panner3D& panner, int numSamples, std::array<double, kNumTaps>& delayMs, bool live,
                            bool resume, bool changed) noexcept
{
    const double air = params.airAmount;
    const bool targets = live && (changed || ! targetsCurrent);

    // The loudspeaker gains follow the motion once per block, but in blocks
    // shorter than kPanInterval every few blocks, as the particles'.
    const bool retarget = live && pan.startBlock (numSamples, resume);
    reachStale = reachStale || retarget;
    for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
    {
        const auto& tap = params.taps[j];
        if (changed)
            delayMs[j] = tapDelayTimeMs (params, (int) j);
        if (! live)
            continue;

        if (targets)
        {
            voices.delay[j].target = delayTargetSamples (delayMs[j], sampleRate, voices.lines[j].getMaxDelay());

            // 0 dB at distance 0, -12 dB at 100 %.
            const double distance = std::clamp (tap.distance, 0.0, 1.0);
            if (distance != distanceFrom[j])
            {
                distanceFrom[j] = distance;
                distanceGain[j] = std::pow (10.0, -12.0 * std::pow (distance, 1.5) / 20.0);
            }
            if (tap.gain != levelFrom[j])
            {
                levelFrom[j] = tap.gain;
                levelGain[j] = levelToGain (tap.gain);
            }
            voices.gain[j].target = tap.on ? distanceGain[j] * levelGain[j] : 0.0;
            voices.feedback[j].target = tap.on ? std::clamp (tap.feedback, 0.0, 0.95) : 0.0;
            voices.air[j].update (tapAirAmount (tap.distance, air, tap.feedback));
        }

        // A tap switched off fades by its gain (15 ms) at any block size: its
        // loudspeaker gains stay until the gain is below -180 dB, and only
        // then ramp to 0 (and the tap stops costing its panning). One that
        // starts or stops sounding between two pannings ramps from where it
        // stands to its last place, or to 0, by the end of the ramps running.
        const bool nowSounding = tap.on || voices.gain[j].current > 1.0e-9;
        if (retarget)
        {
            double az, el;
            motion.movedPosition (phase[j], motionTime, tap.azimuth, tap.elevation, az, el);
            ramps[j].setTarget (places[j].at (panner, az, el), nowSounding, pan.length);
            if (resume)
                ramps[j].finish();
        }
        else if (nowSounding != sounding[j])
        {
            ramps[j].setTarget (places[j].gains.data(), nowSounding, pan.left);
            reachStale = true;
        }
        sounding[j] = nowSounding;
    }
    targetsCurrent = live;
}

void TapVoices::snap() noexcept
{
    voices.snap();
    for (auto& r : ramps)
        r.finish();
    reachStale = true;
}

void TapVoices::run (const EngineParameters& params, VoiceBus& bus, int n, const double* feed, const double* level) noexcept
{
    // The four group sums; CH1..CH12 read the inputs themselves.
    for (std::size_t r = 0; r < routeScratch.size(); ++r)
    {
        bus.sumRoute ((int) r, routeScratch[r].data(), n);
        if (feed != nullptr)
            multiply (routeScratch[r].data(), feed, routeScratch[r].data(), n);
    }
    const auto channelInput = [&] (int c) -> const double*
    {
        if (feed == nullptr)
            return bus.in[(std::size_t) c].data();
        multiply (bus.in[(std::size_t) c].data(), feed, fedScratch[(std::size_t) c].data(), n);
        return fedScratch[(std::size_t) c].data();
    };

    const double* in[kNumTaps];
    double* out[kNumTaps];
    for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
    {
        const int routing = std::clamp (params.taps[j].routing, 0, 15);
        if (routing < 4)
            in[j] = routeScratch[(std::size_t) routing].data();
        else
            in[j] = bus.isDirectional (routing - 4) ? channelInput (routing - 4) : zeroScratch.data();
        out[j] = outScratch[j].data();
    }

    // Every tap runs, on or off: an off tap keeps writing its line with no
    // feedback, so switching it on brings its echo back at once.
    static constexpr std::array<int, kNumTaps> allTaps { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    voices.run (allTaps.data(), kNumTaps, in, out, params.dopplerFree, n);

    // Into each loudspeaker the taps that reach it (a gain or a step not 0),
    // in tap order, several per pass over its wet signal: the bits of one
    // tap's SpeakerRamp::panInto after another.
    if (level != nullptr)
        for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
            multiply (out[j], level, out[j], n);
    // Which taps reach which loudspeaker changes only where the ramps are
    // set or end, so the lists are kept from one pass to the next.
    if (reachStale)
    {
        for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
        {
            int count = 0;
            for (int j = 0; j < kNumTaps; ++j)
            {
                const auto& ramp = ramps[(std::size_t) j];
                if (ramp.current[c] != 0.0f || ramp.steps[c] != 0.0f)
                    reach[c][(std::size_t) count++] = (std::uint8_t) j;
            }
            reachCount[c] = (std::uint8_t) count;
        }
        reachStale = false;
    }

    const auto& k = kernels();
    for (int c = 0; c < bus.numChannels; ++c)
    {
        const auto ci = (std::size_t) c;
        const int count = reachCount[ci];
        if (count == 0)
            continue;
        const double* outs[kNumTaps];
        double g0[kNumTaps], step[kNumTaps];
        for (int r = 0; r < count; ++r)
        {
            const auto j = (std::size_t) reach[ci][(std::size_t) r];
            outs[r] = out[j];
            g0[r] = ramps[j].current[ci];
            step[r] = ramps[j].steps[ci];
        }
        k.rampAddMany (outs, g0, step, count, n, bus.wet[ci].data());
        for (int r = 0; r < count; ++r)
            ramps[(std::size_t) reach[ci][(std::size_t) r]].current[ci] = (float) (g0[r] + step[r] * (double) n);
    }
}

void TapVoices::finishBlock() noexcept
{
    // Ramps that span more blocks run on; those that end here end exactly at
    // their targets.
    if (! pan.endBlock())
        return;
    for (auto& r : ramps)
        r.finish();
    reachStale = true;
}

} // namespace tnmx

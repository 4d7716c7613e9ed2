#pragma once

#include "engine/Kernels.h"
#include "engine/Panner3D.h"
#include "engine/VoiceBus.h"

#include <array>
#include <limits>

namespace tnmx
{

using SpeakerGains = std::array<float, kNumChannels>;

/** Fewest samples between two updates of a panned source's loudspeaker
    ramps: in host blocks shorter than this a ramp spans several blocks, so
    that a host at low latency pays for the panning no more often than one
    at this block size. */
constexpr int kPanInterval = 256;

/** When the loudspeaker ramps of a group of panned sources are set: once per
    block, but no more often than once per kPanInterval samples. In shorter
    blocks a ramp spans as many whole blocks as make up the interval (while
    the host keeps its block size), and one that would end inside a block is
    replaced by one from where it stands. Audio thread. */
struct PanSchedule
{
    int length = 1;   ///< samples of the ramps in progress
    int left = 0;     ///< samples of them still to run, this block's included
    int block = 0;    ///< this block's samples

    /** Starts a block of numSamples: true when the ramps are set in it, which
        they are when `restart` or when those running would end inside it. */
    bool startBlock (int numSamples, bool restart) noexcept
    {
        block = numSamples;
        if (! restart && left >= numSamples)
            return false;
        length = numSamples * ((kPanInterval + numSamples - 1) / numSamples);
        left = length;
        return true;
    }

    /** Ends the block: true when the ramps end with it. */
    bool endBlock() noexcept
    {
        left -= block;
        if (left > 0)
            return false;
        left = 0;
        return true;
    }
};

/** A panned source's loudspeaker gains and the place they were worked out
    for: a source that stands still keeps them without running the panner
    again. No place pans to NaN, so a new one pans at its first place. */
struct PannedPlace
{
    double azimuth = std::numeric_limits<double>::quiet_NaN(), elevation = 0.0;   ///< degrees
    SpeakerGains gains {};

    /** The gains at azimuth `az`, elevation `el`, from `panner` when the
        place moved. */
    const float* at (const Panner3D& panner, double az, double el) noexcept
    {
        if (az != azimuth || el != elevation)
        {
            azimuth = az;
            elevation = el;
            panner.computeGains (az, el, gains.data());
        }
        return gains.data();
    }
};

/** The loudspeaker gains of one panned source (a tap or a particle): set once
    per block, they ramp linearly from where they stand to their targets over
    the block, so that a moving source never steps. Audio thread. */
struct SpeakerRamp
{
    SpeakerGains current {}, target {}, steps {};

    /** All gains 0, nothing ramping. */
    void clear() noexcept
    {
        current.fill (0.0f);
        target.fill (0.0f);
        steps.fill (0.0f);
    }

    /** Targets `gains` (all 0 when not `on`, when gains may be null) and the
        per-sample steps that reach them at the end of a block of numSamples. */
    void setTarget (const float* gains, bool on, int numSamples) noexcept
    {
        const float perSample = 1.0f / (float) (numSamples > 1 ? numSamples : 1);
        for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
        {
            target[c] = on ? gains[c] : 0.0f;
            steps[c] = (target[c] - current[c]) * perSample;
        }
    }

    /** Ends the ramp exactly at its targets. */
    void finish() noexcept
    {
        current = target;
        steps.fill (0.0f);
    }

    /** Adds out[i] x the ramping gains into samples start..start+n of the
        pass's wet signal of the bus channels below numChannels and moves the
        gains on by n samples. */
    void panInto (const double* out, VoiceBus& bus, int numChannels, int start, int n) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto ci = (std::size_t) c;
            const double g0 = current[ci], step = steps[ci];
            if (g0 == 0.0 && step == 0.0)
                continue; // a loudspeaker this source does not reach
            kernels().rampAdd (out, g0, step, n, bus.wet[ci].data() + start);
            current[ci] = (float) (g0 + step * (double) n);
        }
    }
};

} // namespace tnmx

#include "engine/ParticleCloud.h"

#include "engine/DelayTime.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(_MSC_VER)
 #include <intrin.h>
#endif

namespace tnmx
{

namespace
{
    int countTrailingZeros (std::uint32_t bits) noexcept
    {
#if defined(_MSC_VER)
        unsigned long index;
        _BitScanForward (&index, bits);
        return (int) index;
#else
        return __builtin_ctz (bits);
#endif
    }
} // namespace

void ParticleCloud::prepare (double sampleRate, const ParticleParameters& parameters)
{
    line.prepare (sampleRate);
    air.prepare (sampleRate);
    for (auto& s : delay)
        s.prepare (0.060, sampleRate);
    for (auto& s : gain)
        s.prepare (0.015, sampleRate);
    feedback.prepare (0.025, sampleRate);
    for (auto& r : ramps)
        r.clear();
    fadeStep = (float) (1.0 / std::max (0.025 * sampleRate, 1.0));
    crossfade.prepare (fadeStep);
    delayGlide.prepare (delay[0]);
    gainGlide.prepare (gain[0]);
    for (auto& r : readers)
        r.jumpTo (1.0);
    field.rebuild (parameters);
    presence.fill (0.0);
    for (std::size_t k = 0; k < phase.size(); ++k)
        phase[k] = spreadPhase ((int) k);
    levelFrom.fill (-1000.0);
    pannedAzimuth.fill (std::numeric_limits<double>::quiet_NaN());   // no gains worked out yet
    pannedElevation.fill (0.0);
    rampLeft = 0;
    reachStale = true;
}

void ParticleCloud::reset() noexcept
{
    line.reset();
    air.reset();
}

void ParticleCloud::setTargets (const EngineParameters& params, double sampleRate, const Motion& motion,
                                double motionTime, const Panner3D& panner, int numSamples, bool resume) noexcept
{
    count = std::clamp (field.getCount(), 1, kMaxParticles);
    toRun = count;
    for (int k = count; k < kMaxParticles; ++k)
        if (presence[(std::size_t) k] > 0.0)
            toRun = k + 1;

    // The loudspeaker gains follow the motion once per block, but no more
    // often than once per kPanInterval samples: in shorter blocks a ramp to
    // the position at the block's start spans as many whole blocks as make
    // up the interval (while the host keeps its block size), so that a host
    // at low latency pays for the panning no more often than one at 256
    // samples. A ramp that would end inside this block is replaced by one
    // from where it stands.
    const bool retarget = resume || rampLeft < numSamples;
    if (retarget)
    {
        rampLength = numSamples * ((kPanInterval + numSamples - 1) / numSamples);
        rampLeft = rampLength;
    }
    blockSamples = numSamples;

    double gainSum = 0.0;
    for (int k = 0; k < kMaxParticles; ++k)
    {
        const auto i = (std::size_t) k;
        if (k < count)
        {
            const auto& p = field[k];
            delay[i].target = delayTargetSamples (p.timeMs, sampleRate, line.getMaxDelay());
            if (p.gainDb != levelFrom[i])
            {
                levelFrom[i] = p.gainDb;
                levelGain[i] = levelToGain (p.gainDb);
            }
            gain[i].target = levelGain[i];
            gainSum += gain[i].target;

            const bool joining = presence[i] <= 0.0;
            if (! retarget && ! joining)
                continue;

            double az, el;
            motion.movedPosition (phase[i], motionTime, p.azimuthDeg, p.elevationDeg, az, el);
            if (az != pannedAzimuth[i] || el != pannedElevation[i])
            {
                // A still source keeps its gains: the panner runs only for
                // one that moved.
                pannedAzimuth[i] = az;
                pannedElevation[i] = el;
                panner.computeGains (az, el, panned[i].data());
            }
            const float* gains = panned[i].data();

            reachStale = true;
            if (joining)
            {
                // A particle joining the cloud starts at its own delay, gain
                // and place, silent, and fades in: no glide from wherever it
                // was last used.
                delay[i].snap();
                gain[i].snap();
                readers[i].jumpTo (delay[i].target);
                ramps[i].setTarget (gains, true, rampLength);
                ramps[i].finish();
            }
            if (retarget)
            {
                ramps[i].setTarget (gains, true, rampLength);
                if (resume)
                    ramps[i].finish();
            }
        }
        else if (presence[i] > 0.0)
        {
            // Leaving the cloud: it fades out where it stands.
            ramps[i].target = ramps[i].current;
            ramps[i].steps.fill (0.0f);
            reachStale = true;
        }
        else
        {
            gain[i].target = 0.0;
        }
    }

    // Every particle reads the same line, so at low frequencies the fed-back
    // sum is the input times the sum of the gains: dividing by it keeps
    // "feedback" meaning what it means elsewhere, each pass that fraction of
    // the one before, and the loop stable however dense the cloud.
    const auto& pp = params.particles;
    feedback.target = std::clamp (pp.feedback, 0.0, 0.95) / std::max (1.0, gainSum);

    // A distant cloud darkens with every repeat, as a distant tap does.
    air.update (tapAirAmount (pp.distance, params.airAmount, pp.feedback));
}

void ParticleCloud::snap() noexcept
{
    for (auto* group : { &delay, &gain })
        for (auto& s : *group)
            s.snap();
    feedback.snap();
    for (auto& r : ramps)
        r.finish();
    reachStale = true;
    for (int k = 0; k < kMaxParticles; ++k)
        presence[(std::size_t) k] = k < count ? 1.0 : 0.0;
    for (std::size_t k = 0; k < readers.size(); ++k)
        readers[k].jumpTo (delay[k].target);
}

void ParticleCloud::finishBlock() noexcept
{
    // Ramps that span more blocks run on; those that end here end exactly at
    // their targets.
    rampLeft -= blockSamples;
    if (rampLeft > 0)
        return;
    rampLeft = 0;
    for (int k = 0; k < toRun; ++k)
        ramps[(std::size_t) k].finish();
    reachStale = true;
}

void ParticleCloud::fade (int k, int n, double* o) noexcept
{
    auto& p = presence[(std::size_t) k];
    const double target = k < count ? 1.0 : 0.0;
    if (p == target)
        return;
    const double step = fadeStep;
    for (int j = 0; j < n; ++j)
    {
        p = target > p ? std::min (target, p + step) : std::max (target, p - step);
        const double faded = o[j] * p;
        sum[(std::size_t) j] += faded - o[j];
        o[j] = faded;
    }
}

void ParticleCloud::run (VoiceBus& bus, bool dopplerFree, int n, const double* feed, const double* level) noexcept
{
    // The cloud is fed with the directional inputs, summed.
    bus.sumRoute (VoiceBus::allRoute, mono.data(), n);
    if (feed != nullptr)
        multiply (mono.data(), feed, mono.data(), n);
    for (int i = 0; i < n; ++i)
        feedbackScratch[(std::size_t) i] = feedback.step();

    float* const data = line.data();
    const int mask = line.getMask();

    if (reachStale)
    {
        // The loudspeakers each ramp reaches stay the same until the ramps
        // change: a gain that is 0 and does not move stays 0.
        for (int k = 0; k < toRun; ++k)
        {
            const auto& ramp = ramps[(std::size_t) k];
            std::uint32_t bits = 0;
            for (int c = 0; c < kNumChannels; ++c)
                if (ramp.current[(std::size_t) c] != 0.0f || ramp.steps[(std::size_t) c] != 0.0f)
                    bits |= 1u << c;
            reach[(std::size_t) k] = bits;
        }
        reachStale = false;
    }
    const std::uint32_t channelMask = (1u << bus.numChannels) - 1u;

    // All particles read the one line that they feed back into. Within a run
    // of L samples no read may reach a sample written in that run, so L stays
    // below the shortest delay any head can take meanwhile; with the delays
    // of a real cloud (at least half a millisecond) that is the whole pass.
    for (int start = 0; start < n;)
    {
        double shortest = 1.0e30;
        for (int k = 0; k < toRun; ++k)
        {
            if (! sounds (k))
                continue;
            const auto i = (std::size_t) k;
            const auto& r = readers[i];
            const double target = delay[i].target;
            const double low = dopplerFree ? std::min ({ r.delay, r.previousDelay, target })
                                           : std::min (delay[i].current, target);
            shortest = std::min (shortest, low);
        }
        const int run = std::clamp ((int) std::floor (shortest) - 2, 1, n - start);

        std::fill_n (sum.data(), run, 0.0);
        for (int first = 0; first < toRun; first += kGroup)
            runGroup (first, std::min (toRun, first + kGroup), bus, dopplerFree, start, run, level, channelMask);

        int w = line.getWriteIndex();
        const bool airOn = air.enabled;
        for (int i = 0; i < run; ++i)
        {
            const double s = airOn ? air.processEnabled (sum[(std::size_t) i]) : sum[(std::size_t) i];
            data[w] = (float) limitForLine (feedbackScratch[(std::size_t) (start + i)] * s
                                            + mono[(std::size_t) (start + i)]);
            w = (w + 1) & mask;
        }
        line.setWriteIndex (w);
        start += run;
    }
}

void ParticleCloud::runGroup (int first, int last, VoiceBus& bus, bool dopplerFree, int start, int n,
                              const double* level, std::uint32_t channelMask) noexcept
{
    // Each loudspeaker's sources in particle order, so that its wet signal
    // adds them up in the order (and with the rounding) of one particle
    // panned after another.
    const double* outs[kNumChannels][kGroup];
    double from[kNumChannels][kGroup], steps[kNumChannels][kGroup];
    SpeakerRamp* of[kNumChannels][kGroup];
    int sources[kNumChannels] {};
    const int numChannels = bus.numChannels;

    int slot = 0;
    for (int k = first; k < last; ++k)
    {
        if (! sounds (k))
            continue;
        double* o = groupOut[(std::size_t) slot++].data();
        if (dopplerFree)
            runParticle<true> (k, n, o);
        else
            runParticle<false> (k, n, o);
        fade (k, n, o);
        if (level != nullptr)
            multiply (o, level + start, o, n);

        auto& ramp = ramps[(std::size_t) k];
        for (std::uint32_t bits = reach[(std::size_t) k] & channelMask; bits != 0; bits &= bits - 1)
        {
            const int c = countTrailingZeros (bits);
            const auto ci = (std::size_t) c;
            const double g0 = ramp.current[ci], step = ramp.steps[ci];
            const int m = sources[c]++;
            outs[c][m] = o;
            from[c][m] = g0;
            steps[c][m] = step;
            of[c][m] = &ramp;
        }
    }

    const auto& kernel = kernels();
    for (int c = 0; c < numChannels; ++c)
    {
        if (sources[c] == 0)
            continue;
        kernel.rampAddMany (outs[c], from[c], steps[c], sources[c], n, bus.wet[(std::size_t) c].data() + start);
        for (int m = 0; m < sources[c]; ++m)
            of[c][m]->current[(std::size_t) c] = (float) (from[c][m] + steps[c][m] * (double) n);
    }
}

template <bool dopplerFree>
void ParticleCloud::runParticle (int k, int n, double* o) noexcept
{
    // The run is short enough that no read reaches a sample written in it, so
    // the reads come first, in loops that do nothing else: a still head as one
    // filter, a gliding one with its delays computed ahead, a crossfade as two
    // filters and a mix.
    const auto i = (std::size_t) k;
    if constexpr (dopplerFree)
    {
        if (! readDopplerFree (line, readers[i], delay[i].target, crossfade, n, o, otherScratch.data()))
            readParticleBySample (k, n, o);
    }
    else
    {
        auto& d = delay[i];
        if (settle (d) && settle (gain[i]) && readStillGain (line, d.current, gain[i].current, n, o, sum.data()))
        {
            readers[i].jumpTo (d.current);
            return;
        }
        if (settle (d))
            readFixed (line, d.current, 0, n, o);
        else
        {
            if (settle (gain[i]) && readGlideGain (line, d, delayGlide, gain[i].current, n, o, sum.data()))
            {
                readers[i].jumpTo (d.current);
                return;
            }
            glide (d, delayGlide, n, glideScratch.data());
            readGliding (line, glideScratch.data(), n, o);
        }
        readers[i].jumpTo (d.current);
    }

    auto& g = gain[i];
    double* s = sum.data();
    if (settle (g))
    {
        const double gv = g.current;
        for (int j = 0; j < n; ++j)
        {
            o[j] *= gv;
            s[j] += o[j];
        }
    }
    else
    {
        const double* gv = glideScratch.data();
        glide (g, gainGlide, n, glideScratch.data());
        for (int j = 0; j < n; ++j)
        {
            o[j] *= gv[j];
            s[j] += o[j];
        }
    }
}

void ParticleCloud::readParticleBySample (int k, int n, double* o) noexcept
{
    const auto i = (std::size_t) k;
    const float* data = line.data();
    const int mask = line.getMask();
    const double maxDelay = line.getMaxDelay();
    const int w0 = line.getWriteIndex();
    const double target = delay[i].target;
    DopplerFreeReader reader = readers[i];
    for (int j = 0; j < n; ++j)
    {
        reader.update (target, fadeStep);
        o[j] = reader.readAt (data, mask, (w0 + j) & mask, maxDelay);
    }
    readers[i] = reader;
}

} // namespace tnmx

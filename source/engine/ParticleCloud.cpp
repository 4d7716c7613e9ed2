#include "engine/ParticleCloud.h"

#include "engine/DelayTime.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>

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
    places.fill ({});   // no gains worked out yet
    pan = {};
    planLive = false;
    reachStale = true;
    targetsCurrent = false;
    fadesRun = true;
    nearestDelay = 0.0;
    for (auto& r : stillReads)
        r = {};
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

    // The loudspeaker gains follow the motion once per block, but in blocks
    // shorter than kPanInterval every few blocks (see PanSchedule), so that
    // a host at low latency pays for the panning no more often than one at
    // 256 samples.
    const bool retarget = pan.startBlock (numSamples, resume);

    // What follows from the parameters alone stays as it is until they
    // change (or the cloud resumes after blocks it did not follow them).
    const bool targetsDue = resume || ! targetsCurrent;
    if (fadesRun || targetsDue)
    {
        fadesRun = false;
        for (int k = 0; k < toRun; ++k)
            fadesRun = fadesRun || presence[(std::size_t) k] != (k < count ? 1.0 : 0.0);
    }
    if (targetsDue)
    {
        double gainSum = 0.0;
        for (int k = 0; k < kMaxParticles; ++k)
        {
            const auto i = (std::size_t) k;
            unsettle (k);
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
            }
            else if (presence[i] <= 0.0)
                gain[i].target = 0.0;
        }

        // Every particle reads the same line, so at low frequencies the fed-back
        // sum is the input times the sum of the gains: dividing by it keeps
        // "feedback" meaning what it means elsewhere, each pass that fraction of
        // the one before, and the loop stable however dense the cloud.
        const auto& pp = params.particles;
        feedback.target = std::clamp (pp.feedback, 0.0, 0.95) / std::max (1.0, gainSum);

        // A distant cloud darkens with every repeat, as a distant tap does.
        air.update (tapAirAmount (pp.distance, params.airAmount, pp.feedback));

        // Every head stays between where it is and its target (a joining
        // one starts at its target), so the nearest of those bounds the
        // runs' reach until the targets change again.
        nearestDelay = 1.0e30;
        for (int k = 0; k < toRun; ++k)
        {
            const auto i = (std::size_t) k;
            nearestDelay = std::min ({ nearestDelay, delay[i].current, delay[i].target, readers[i].delay,
                                       readers[i].previousDelay });
        }
    }
    else if (! retarget)
        return;   // no particle joins or leaves but with a change of parameters
    targetsCurrent = true;

    releasePlan();
    for (int k = 0; k < kMaxParticles; ++k)
    {
        const auto i = (std::size_t) k;
        if (k < count)
        {
            const auto& p = field[k];
            const bool joining = presence[i] <= 0.0;
            if (! retarget && ! joining)
                continue;

            double az, el;
            motion.movedPosition (phase[i], motionTime, p.azimuthDeg, p.elevationDeg, az, el);
            const float* gains = places[i].at (panner, az, el);

            reachStale = true;
            if (joining)
            {
                // A particle joining the cloud starts at its own delay, gain
                // and place, silent, and fades in: no glide from wherever it
                // was last used.
                delay[i].snap();
                gain[i].snap();
                unsettle (k);
                fadesRun = true;
                readers[i].jumpTo (delay[i].target);
                ramps[i].setTarget (gains, true, pan.length);
                ramps[i].finish();
            }
            if (retarget)
            {
                ramps[i].setTarget (gains, true, pan.length);
                if (resume)
                    ramps[i].finish();
            }
        }
        else if (presence[i] > 0.0)
        {
            // Leaving the cloud: it fades out where it stands.
            fadesRun = true;
            ramps[i].target = ramps[i].current;
            ramps[i].steps.fill (0.0f);
            reachStale = true;
        }
    }
}

void ParticleCloud::snap() noexcept
{
    releasePlan();
    for (auto* group : { &delay, &gain })
        for (auto& s : *group)
            s.snap();
    feedback.snap();
    for (auto& r : ramps)
        r.finish();
    reachStale = true;
    for (int k = 0; k < kMaxParticles; ++k)
    {
        presence[(std::size_t) k] = k < count ? 1.0 : 0.0;
        unsettle (k);
    }
    for (std::size_t k = 0; k < readers.size(); ++k)
        readers[k].jumpTo (delay[k].target);
}

void ParticleCloud::finishBlock() noexcept
{
    // Ramps that span more blocks run on; those that end here end exactly at
    // their targets.
    if (! pan.endBlock())
        return;
    releasePlan();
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
    if (p <= 0.0)
        reachStale = true;   // silent from the next run on: out of the pan plan
}

void ParticleCloud::run (VoiceBus& bus, bool dopplerFree, int n, const double* feed, const double* level) noexcept
{
    // The cloud is fed with the directional inputs, summed.
    bus.sumRoute (VoiceBus::allRoute, mono.data(), n);
    if (feed != nullptr)
        multiply (mono.data(), feed, mono.data(), n);
    feedback.steps (feedbackScratch.data(), n);

    float* const data = line.data();
    const int mask = line.getMask();

    kernel = &kernels();
    const std::uint32_t channelMask = (1u << bus.numChannels) - 1u;
    const int stride = (std::max (n, std::min (pan.block, kChunk)) + 3) & ~3;   // samples between outputs

    // All particles read the one line that they feed back into. Within a run
    // of L samples no read may reach a sample written in that run, so L stays
    // below the shortest delay any head can take meanwhile; with the delays
    // of a real cloud (at least half a millisecond) that is the whole pass.
    for (int start = 0; start < n;)
    {
        // Where no head can come that near (the usual case), the whole rest
        // of the pass is one run, as the search below would find.
        int run = n - start;
        if (std::floor (nearestDelay) - 2.0 < (double) run)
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
            run = std::clamp ((int) std::floor (shortest) - 2, 1, n - start);
        }

        // The pan plan holds until a ramp changes, a particle falls silent
        // or the passes outgrow the space it gave each particle's output.
        if (reachStale || ! planLive || channelMask != planMask || toRun != planToRun || planStride != stride)
            buildPlan (stride, channelMask);

        std::fill_n (sum.data(), run, 0.0);
        for (int g = 0; g < planGroups; ++g)
            runGroup (g, bus, dopplerFree, start, run, level);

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

void ParticleCloud::buildPlan (int stride, std::uint32_t channelMask) noexcept
{
    releasePlan();
    // Each particle's output has a fixed place in its group, so the plan
    // holds while the ramps do. In short passes more particles share one
    // group, and each loudspeaker takes more of them in one kernel call.
    planStride = stride;
    planGroup = std::clamp (kGroupSamples / planStride, 16, kMaxParticles);
    planGroups = (toRun + planGroup - 1) / planGroup;
    planEntries.fill (0);
    for (int g = 0; g < planGroups; ++g)
    {
        const int first = g * planGroup, last = std::min (toRun, first + planGroup);
        auto& begin = planBegin[(std::size_t) g];
        for (int c = 0; c < kNumChannels; ++c)
            begin[(std::size_t) c] = (std::uint8_t) planEntries[(std::size_t) c];
        for (int k = first; k < last; ++k)
        {
            if (! sounds (k))
                continue;
            // The loudspeakers a ramp reaches stay the same until the ramp
            // changes: a gain that is 0 and does not move stays 0.
            const auto& ramp = ramps[(std::size_t) k];
            const double* o = groupOut + (k - first) * planStride;
            std::uint32_t reach = 0;
            for (int c = 0; c < kNumChannels; ++c)
                reach |= (ramp.current[(std::size_t) c] != 0.0f || ramp.steps[(std::size_t) c] != 0.0f ? 1u : 0u) << c;
            for (reach &= channelMask; reach != 0; reach &= reach - 1)
            {
                const auto ci = (std::size_t) countTrailingZeros (reach);
                const auto e = (std::size_t) planEntries[ci]++;
                planOut[ci][e] = o;
                planFrom[ci][e] = ramp.current[ci];
                planStep[ci][e] = ramp.steps[ci];
                planParticle[ci][e] = (std::uint8_t) k;
            }
        }
        for (int c = 0; c < kNumChannels; ++c)
            planCount[(std::size_t) g][(std::size_t) c] = (std::uint8_t) (planEntries[(std::size_t) c] - begin[(std::size_t) c]);
    }
    planMask = channelMask;
    planToRun = toRun;
    planLive = true;
    reachStale = false;
}

namespace
{
    /** from[e] moved on by n steps, rounded to the float a ramp stores. */
    void movePlanGains (double* __restrict from, const double* __restrict steps, int m, int n) noexcept
    {
        const double length = (double) n;
        for (int e = 0; e < m; ++e)
            from[e] = (double) (float) (from[e] + steps[e] * length);
    }
} // namespace

void ParticleCloud::releasePlan() noexcept
{
    if (! planLive)
        return;
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
        for (int e = 0; e < planEntries[c]; ++e)
            ramps[planParticle[c][(std::size_t) e]].current[c] = (float) planFrom[c][(std::size_t) e];
    planLive = false;
    reachStale = true;
}

void ParticleCloud::runGroup (int g, VoiceBus& bus, bool dopplerFree, int start, int n, const double* level) noexcept
{
    const int first = g * planGroup, last = std::min (toRun, first + planGroup);
    for (int k = first; k < last; ++k)
    {
        if (! sounds (k))
            continue;
        double* o = groupOut + (k - first) * planStride;
        const auto& still = stillReads[(std::size_t) k];
        if (dopplerFree)
            runParticle<true> (k, n, o);
        else if (still.standing)
        {
            // A standing head, with its read worked out when it came to stand.
            if (! readStillGain (line, still.head, gain[(std::size_t) k].current, n, o, sum.data(), *kernel))
                runParticle<false> (k, n, o);
        }
        else
            runParticle<false> (k, n, o);
        if (fadesRun)
            fade (k, n, o);
        if (level != nullptr)
            multiply (o, level + start, o, n);
    }

    // Each loudspeaker's sources in particle order, so that its wet signal
    // adds them up in the order (and with the rounding) of one particle
    // panned after another; the gains move on as the ramps would store them.
    const auto& counts = planCount[(std::size_t) g];
    const auto& begins = planBegin[(std::size_t) g];
    for (int c = 0; c < bus.numChannels; ++c)
    {
        const auto ci = (std::size_t) c;
        const int m = counts[ci];
        if (m == 0)
            continue;
        const auto b = (std::size_t) begins[ci];
        double* from = planFrom[ci].data() + b;
        const double* steps = planStep[ci].data() + b;
        kernel->rampAddMany (planOut[ci].data() + b, from, steps, m, n, bus.wet[ci].data() + start);
        movePlanGains (from, steps, m, n);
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
        unsettle (k);   // its reader moves
        if (! readDopplerFree (line, readers[i], delay[i].target, crossfade, n, o, otherScratch.data()))
            readParticleBySample (k, n, o);
    }
    else
    {
        auto& d = delay[i];
        if (settle (d) && settle (gain[i]))
        {
            // A still head reads as readStillGain would, with the weights of
            // its delay worked out once while it stands there.
            auto& still = stillReads[i];
            if (still.delay != d.current || ! still.standing)
            {
                still.delay = d.current;
                still.head = StillHead::at (line, d.current);
            }
            if (readStillGain (line, still.head, gain[i].current, n, o, sum.data(), *kernel))
            {
                readers[i].jumpTo (d.current);
                // Both settled (their values at their targets) and the reader
                // there: so it stays until something moves them.
                still.standing = true;
                return;
            }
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

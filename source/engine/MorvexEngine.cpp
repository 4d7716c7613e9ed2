#include "engine/MorvexEngine.h"

#include "engine/Angles.h"
#include "engine/DelayTime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace tnmx
{

namespace
{
    constexpr double kGoldenFraction = 0.6180339887;

    // Largest magnitude a delay line stores: far beyond any audio, far inside
    // float, so that even an absurd finite input cannot overflow the storage
    // into infinity and poison the feedback loop.
    constexpr double kLineLimit = 1.0e30;

    float toDb (double v) noexcept
    {
        return v > 1.0e-12 ? (float) (20.0 * std::log10 (v)) : -240.0f;
    }

    /** A host sample as the voices see it: anything not finite counts as silence. */
    inline double finiteOrZero (float x) noexcept
    {
        return std::abs (x) <= FLT_MAX ? (double) x : 0.0;
    }

    inline double limitForLine (double v) noexcept
    {
        return v > kLineLimit ? kLineLimit : (v < -kLineLimit ? -kLineLimit : v);
    }

    inline double clipUnit (double v) noexcept
    {
        return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
    }

    double fractionalPart (double v) noexcept
    {
        return v - std::floor (v);
    }
} // namespace

//==============================================================================
void MorvexEngine::prepare (double newSampleRate, const BusChannels& newBus)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    bus = newBus;
    prepared = true;

    for (auto& line : channelLines)
        line.prepare (sampleRate);
    for (auto& line : tapLines)
        line.prepare (sampleRate);
    particleLine.prepare (sampleRate);

    for (auto& f : channelAir)
        f.prepare (sampleRate);
    for (auto& f : tapAir)
        f.prepare (sampleRate);
    particleAir.prepare (sampleRate);
    for (auto& f : lowCutFilters)
        f.prepare (sampleRate);
    for (auto& f : highCutFilters)
        f.prepare (sampleRate);

    const auto setTau = [this] (auto& smoothers, double tauSeconds)
    {
        for (auto& s : smoothers)
            s.prepare (tauSeconds, sampleRate);
    };
    setTau (channelDelay, 0.040);
    setTau (channelGain, 0.015);
    setTau (channelFeedback, 0.025);
    setTau (tapDelay, 0.040);
    setTau (tapGain, 0.015);
    setTau (tapFeedback, 0.025);
    setTau (particleDelay, 0.060);
    setTau (particleGain, 0.015);
    dryGain.prepare (0.020, sampleRate);
    wetGain.prepare (0.020, sampleRate);
    outputGain.prepare (0.020, sampleRate);
    particleFeedback.prepare (0.025, sampleRate);

    for (auto* gains : { &tapTargetGains, &tapGainSteps, &tapCurrentGains })
        for (auto& g : *gains)
            g.fill (0.0f);
    for (auto* gains : { &particleTargetGains, &particleGainSteps, &particleCurrentGains })
        for (auto& g : *gains)
            g.fill (0.0f);

    fadeStep = (float) (1.0 / std::max (0.025 * sampleRate, 1.0));

    for (auto& r : channelReaders)
        r.jumpTo (1.0);
    for (auto& r : tapReaders)
        r.jumpTo (1.0);
    for (auto& r : particleReaders)
        r.jumpTo (1.0);

    panner.prepare (bus);
    motion.sampleRate = sampleRate;
    motionSampleRate = sampleRate;
    motionTime = 0.0;
    particleField.rebuild (params.particles);
    particlesRunning = 0;

    snapPending = true;

    for (std::size_t j = 0; j < tapPhase.size(); ++j)
        tapPhase[j] = fractionalPart ((double) j * kGoldenFraction);
    for (std::size_t k = 0; k < particlePhase.size(); ++k)
        particlePhase[k] = fractionalPart ((double) k * kGoldenFraction);

    lfeRule = ! channelInfo (3).directional;

    reset();
}

void MorvexEngine::reset() noexcept
{
    for (auto& line : channelLines)
        line.reset();
    for (auto& line : tapLines)
        line.reset();
    particleLine.reset();

    for (auto& f : channelAir)
        f.reset();
    for (auto& f : tapAir)
        f.reset();
    particleAir.reset();
    for (auto& f : lowCutFilters)
        f.reset();
    for (auto& f : highCutFilters)
        f.reset();

    motionTime = 0.0;
    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

void MorvexEngine::setParameters (const EngineParameters& snapshot) noexcept
{
    params = snapshot;
    replaceNonFinite (params);
    if (params.linkAll)
        applyLinkAll (params);
    particleField.ensureBuilt (params.particles);

    meters.dopplerFree = params.dopplerFree;
    meters.wallSnap = params.wallSnap;
    meters.roomSize = params.roomSize;
}

//==============================================================================
void MorvexEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    numChannels = std::clamp (numChannels, 0, kNumChannels);
    blockChannels = numChannels;

    prepareBlock (numSamples);

    if (params.bypass)
        processBypass (channels, numChannels, numSamples);
    else
        processVoices (channels, numChannels, numSamples);

    updateMeters();
    motionTime += (double) numSamples / motionSampleRate;
}

void MorvexEngine::prepareBlock (int numSamples) noexcept
{
    blockSamples = numSamples;

    // 1. Panner set-up for the stored bus.
    panner.prepare (bus);

    // 2. Motion set-up: positions are evaluated once per block at the clock's
    // value at its start; the loudspeaker gains then ramp across the block.
    motion.type = params.motionType;
    motion.speed = std::clamp (params.motionSpeed, 0.002, 4.0);

    // 3. Global targets. Kill silences only the echoes: the dry path stays at
    // full level and the lines keep running, so echoes return at once.
    const double w = params.kill ? 0.0 : std::clamp (params.dryWet, 0.0, 100.0) / 100.0;
    dryGain.target = 1.0 - w;
    wetGain.target = w;
    outputGain.target = std::pow (10.0, std::min (params.outputGain, 120.0) / 20.0);

    // 4. All twelve channel voices, whether or not the bus has them.
    const double air = params.airAmount;
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
    {
        const auto& ch = params.channels[c];
        const double unsnappedMs = syncedTimeMs (params, ch.time, ch.division, ch.timing);
        const double timeMs = params.wallSnap ? wallSnappedTimeMs (params.roomSize, unsnappedMs, 0.0) : unsnappedMs;

        channelDelay[c].target = delayTargetSamples (timeMs, sampleRate, channelLines[c].getMaxDelay());
        channelGain[c].target = ch.active ? levelToGain (ch.gain) : 0.0;
        channelFeedback[c].target = std::clamp (ch.feedback, 0.0, 0.95);
        channelAir[c].update (channelAirAmount (unsnappedMs, air, ch.feedback));
    }

    // 5. Tap targets, positions and loudspeaker gains.
    prepareTaps (numSamples);

    // 6. Particle targets, positions and loudspeaker gains.
    prepareParticles (numSamples);

    // 7. Wet filters.
    lowCutOn = params.lowCut > kLowCutOffHz;
    highCutOn = params.highCut < kHighCutOffHz;
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
    {
        lowCutFilters[c].setCutoff (params.lowCut);
        highCutFilters[c].setCutoff (params.highCut);
    }

    // 8. The first block after prepare starts exactly at its targets, readers
    // included, so that nothing glides or crossfades in from the initial state.
    if (snapPending)
    {
        for (auto* group : { &channelDelay, &channelGain, &channelFeedback })
            for (auto& s : *group)
                s.snap();
        for (auto* group : { &tapDelay, &tapGain, &tapFeedback })
            for (auto& s : *group)
                s.snap();
        for (auto* group : { &particleDelay, &particleGain })
            for (auto& s : *group)
                s.snap();
        for (auto* s : { &dryGain, &wetGain, &outputGain, &particleFeedback })
            s->snap();

        tapCurrentGains = tapTargetGains;
        particleCurrentGains = particleTargetGains;
        for (auto& g : tapGainSteps)
            g.fill (0.0f);
        for (auto& g : particleGainSteps)
            g.fill (0.0f);

        for (std::size_t c = 0; c < channelReaders.size(); ++c)
            channelReaders[c].jumpTo (channelDelay[c].target);
        for (std::size_t j = 0; j < tapReaders.size(); ++j)
            tapReaders[j].jumpTo (tapDelay[j].target);
        for (std::size_t k = 0; k < particleReaders.size(); ++k)
            particleReaders[k].jumpTo (particleDelay[k].target);
    }
    snapPending = false;
}

void MorvexEngine::processBypass (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The buffer stays exactly as it came; only the meters look at it.
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (x[i]));
        inputPeak[(std::size_t) c] = outputPeak[(std::size_t) c] = (double) peak;
    }
}

void MorvexEngine::processVoices (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Each pass handles up to kChunk samples of every channel: inputs first,
    // then the shared gain glides, then the voices channel by channel, then
    // the output stage channel by channel. Within CHANNELS mode the channels
    // are independent, so this order gives exactly the results of running
    // all channels sample by sample, while each inner loop stays on one
    // delay line and one set of states.
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = channels[c] + start;
            double* in = inScratch[(std::size_t) c].data();
            for (int i = 0; i < n; ++i)
                in[i] = finiteOrZero (x[i]);
        }

        for (int i = 0; i < n; ++i)
        {
            dryScratch[(std::size_t) i] = dryGain.step();
            wetGainScratch[(std::size_t) i] = wetGain.step();
            outputGainScratch[(std::size_t) i] = outputGain.step();
        }

        if (params.mode == 0)
        {
            runChannelVoices (allChannels.data(), numChannels, n);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                std::fill_n (wetScratch[(std::size_t) c].data(), n, 0.0);

            // The LFE gets its own echo from channel voice 3 when it is not
            // bypassed; the panner never gives it any tap or particle.
            if (lfeRule && numChannels > 3 && ! params.lfeBypass)
            {
                const int lfe = 3;
                runChannelVoices (&lfe, 1, n);
            }

            if (params.mode == 1)
                runTaps (numChannels, n);
            else
                runParticles (numChannels, n);
        }

        // Every channel but a bypassed LFE goes through the output stage.
        const bool lfeThrough = lfeRule && params.lfeBypass && numChannels > 3;
        int staged[kNumChannels];
        int numStaged = 0;
        for (int c = 0; c < numChannels; ++c)
            if (! (lfeThrough && c == 3))
                staged[numStaged++] = c;
        runOutputStages (staged, numStaged, channels, start, n);
        if (lfeThrough)
            runLfeThrough (channels[3] + start, n);
    }

    if (params.mode == 1)
    {
        finishRamps (tapCurrentGains.data(), tapTargetGains.data(), tapGainSteps.data(), kNumTaps);
    }
    else if (params.mode == 2)
    {
        finishRamps (particleCurrentGains.data(), particleTargetGains.data(), particleGainSteps.data(), particlesToRun);
        particlesRunning = particleCount;
    }
}

//==============================================================================
// The inner loops run two channels side by side: each channel's smoothers and
// filters form a chain of dependent operations from one sample to the next,
// and two independent chains keep the processor busy where one would leave it
// waiting. The results are those of one channel at a time.

void MorvexEngine::runChannelVoices (const int* cs, int count, int n) noexcept
{
    const double* in[kNumChannels];
    double* out[kNumChannels];
    for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
    {
        in[c] = inScratch[c].data();
        out[c] = wetScratch[c].data();
    }
    const VoiceBank bank { channelLines.data(), channelDelay.data(), channelGain.data(), channelFeedback.data(),
                           channelReaders.data(), channelAir.data(), in, out };
    runDelayVoices (bank, cs, count, n);
}

namespace
{
    /** A smoother whose glide has come to rest: its value no longer changes
        by any amount that matters, so it can stand still at its target. */
    bool settle (Smoother& s) noexcept
    {
        if (std::abs (s.target - s.current) > 1.0e-9 * std::max (1.0, std::abs (s.target)))
            return false;
        s.current = s.target;
        return true;
    }

    /** A still read head over the next n samples of a line: the head moves one
        sample per sample with a fixed fraction, so the cubic read becomes a
        four-tap filter over consecutive samples. Returns false (and reads
        nothing) when the head is too close for the run or the run wraps. */
    bool readStill (const DelayLine& line, double delaySamples, int n, double* y) noexcept
    {
        const int mask = line.getMask();
        if (delaySamples < 2.0 || delaySamples > line.getMaxDelay())
            return false;
        double pos = (double) line.getWriteIndex() - delaySamples;
        if (pos < 0.0)
            pos += (double) (mask + 1);
        const int first = (int) pos;
        if (first < 1 || first + n + 2 > mask)
            return false;

        const double f = pos - (double) first, f2 = f * f, f3 = f2 * f;
        const double a = -0.5 * f + f2 - 0.5 * f3;
        const double b = 1.0 - 2.5 * f2 + 1.5 * f3;
        const double c = 0.5 * f + 2.0 * f2 - 1.5 * f3;
        const double d = -0.5 * f2 + 0.5 * f3;
        const float* x = line.data() + first;
        for (int s = 0; s < n; ++s)
            y[s] = a * x[s - 1] + b * x[s] + c * x[s + 1] + d * x[s + 2];
        return true;
    }
} // namespace

void MorvexEngine::runDelayVoices (const VoiceBank& bank, const int* vs, int count, int n) noexcept
{
    // Voices are grouped by air on or off and by a still or moving head, so
    // that no inner loop branches on either. A still head whose delay reaches
    // past the whole pass reads before the voice writes anything of the pass,
    // so its reads can be done first, as one filter.
    int groups[4][kNumTaps];
    int sizes[4] {};
    for (int k = 0; k < count; ++k)
    {
        const int v = vs[k];
        auto& reader = bank.readers[v];
        auto& delay = bank.delay[v];
        bool still = params.dopplerFree ? (reader.fade >= 1.0f && std::abs (delay.target - reader.delay) <= 0.5)
                                        : settle (delay);
        if (still)
        {
            const double d = params.dopplerFree ? reader.delay : delay.current;
            still = d >= (double) n + 2.0 && readStill (bank.lines[v], d, n, readScratch[(std::size_t) v].data());
        }
        const int g = (bank.air[v].enabled ? 2 : 0) + (still ? 1 : 0);
        groups[g][sizes[g]++] = v;
    }

    const auto run = [this, &bank, n] (const int* list, int size, auto air, auto still)
    {
        constexpr bool airOn = decltype (air)::value, steady = decltype (still)::value;
        int k = 0;
        if (params.dopplerFree)
        {
            for (; k + 1 < size; k += 2)
                runDelayVoice<2, true, airOn, steady> (bank, list + k, n);
            if (k < size)
                runDelayVoice<1, true, airOn, steady> (bank, list + k, n);
        }
        else
        {
            for (; k + 1 < size; k += 2)
                runDelayVoice<2, false, airOn, steady> (bank, list + k, n);
            if (k < size)
                runDelayVoice<1, false, airOn, steady> (bank, list + k, n);
        }
    };
    run (groups[0], sizes[0], std::false_type {}, std::false_type {});
    run (groups[1], sizes[1], std::false_type {}, std::true_type {});
    run (groups[2], sizes[2], std::true_type {}, std::false_type {});
    run (groups[3], sizes[3], std::true_type {}, std::true_type {});
}

template <int K, bool dopplerFree, bool airOn, bool steady>
void MorvexEngine::runDelayVoice (const VoiceBank& bank, const int* vs, int n) noexcept
{
    float* data[K];
    int mask[K], w[K];
    double maxDelay[K];
    const double* in[K];
    double* out[K];
    const double* still[K];
    // Local copies keep the states in registers through the loop.
    Smoother delay[K], gain[K], feedback[K];
    DopplerFreeReader reader[K];
    AirFilter air[K];

    for (int k = 0; k < K; ++k)
    {
        const int v = vs[k];
        auto& line = bank.lines[v];
        data[k] = line.data();
        mask[k] = line.getMask();
        maxDelay[k] = line.getMaxDelay();
        w[k] = line.getWriteIndex();
        delay[k] = bank.delay[v];
        gain[k] = bank.gain[v];
        feedback[k] = bank.feedback[v];
        reader[k] = bank.readers[v];
        air[k] = bank.air[v];
        in[k] = bank.in[v];
        out[k] = bank.out[v];
        still[k] = readScratch[(std::size_t) v].data();
        if constexpr (steady && ! dopplerFree)
            reader[k].delay = delay[k].current;
    }
    const float step = fadeStep;

    for (int i = 0; i < n; ++i)
    {
#pragma GCC unroll 2
        for (int k = 0; k < K; ++k)
        {
            double y;
            if constexpr (steady)
            {
                y = still[k][i];
            }
            else if constexpr (dopplerFree)
            {
                reader[k].update (delay[k].target, step);
                y = reader[k].readAt (data[k], mask[k], w[k], maxDelay[k]);
            }
            else
            {
                reader[k].delay = delay[k].step();
                y = DelayLine::readAt (data[k], mask[k], w[k], maxDelay[k], reader[k].delay);
            }
            const double g = gain[k].step();
            const double fb = feedback[k].step();
            const double yf = airOn ? air[k].processEnabled (y) : y;
            data[k][w[k]] = (float) limitForLine (fb * yf + in[k][i]);
            out[k][i] = g * y;
            w[k] = (w[k] + 1) & mask[k];
        }
    }

    for (int k = 0; k < K; ++k)
    {
        const int v = vs[k];
        if constexpr (! dopplerFree)
            reader[k].jumpTo (reader[k].delay);
        bank.lines[v].setWriteIndex (w[k]);
        bank.delay[v] = delay[k];
        bank.gain[v] = gain[k];
        bank.feedback[v] = feedback[k];
        bank.readers[v] = reader[k];
        bank.air[v] = air[k];
    }
}

void MorvexEngine::runOutputStages (const int* cs, int count, float* const* channels, int start, int n) noexcept
{
    const auto run = [&] (auto low, auto high)
    {
        int k = 0;
        for (; k + 1 < count; k += 2)
            runOutputStage<2, decltype (low)::value, decltype (high)::value> (cs + k, channels, start, n);
        if (k < count)
            runOutputStage<1, decltype (low)::value, decltype (high)::value> (cs + k, channels, start, n);
    };
    if (lowCutOn)
        highCutOn ? run (std::true_type {}, std::true_type {}) : run (std::true_type {}, std::false_type {});
    else
        highCutOn ? run (std::false_type {}, std::true_type {}) : run (std::false_type {}, std::false_type {});
}

template <int K, bool lowOn, bool highOn>
void MorvexEngine::runOutputStage (const int* cs, float* const* channels, int start, int n) noexcept
{
    CutFilter low[K], high[K];
    const double* in[K];
    const double* wet[K];
    float* out[K];
    double wetMax[K], inMax[K], outMax[K];
    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        low[k] = lowCutFilters[ci];
        high[k] = highCutFilters[ci];
        in[k] = inScratch[ci].data();
        wet[k] = wetScratch[ci].data();
        out[k] = channels[cs[k]] + start;
        wetMax[k] = wetPeak[ci];
        inMax[k] = inputPeak[ci];
        outMax[k] = outputPeak[ci];
    }

    for (int i = 0; i < n; ++i)
    {
        const double dry = dryScratch[(std::size_t) i];
        const double wetG = wetGainScratch[(std::size_t) i];
        const double outG = outputGainScratch[(std::size_t) i];
#pragma GCC unroll 2
        for (int k = 0; k < K; ++k)
        {
            double x = wet[k][i];
            if constexpr (lowOn)
                x = low[k].highpass (x);
            if constexpr (highOn)
                x = high[k].lowpass (x);

            const double wx = x * wetG;
            const double o = (in[k][i] * dry + wx) * outG;
            wetMax[k] = std::max (wetMax[k], std::abs (wx));
            inMax[k] = std::max (inMax[k], std::abs (in[k][i]));
            outMax[k] = std::max (outMax[k], std::abs (o));
            out[k][i] = (float) clipUnit (o);
        }
    }

    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        lowCutFilters[ci] = low[k];
        highCutFilters[ci] = high[k];
        wetPeak[ci] = wetMax[k];
        inputPeak[ci] = inMax[k];
        outputPeak[ci] = std::min (outMax[k], 1.0);
    }
}

void MorvexEngine::runLfeThrough (float* out, int n) noexcept
{
    // The LFE passes at output gain, unclipped, without echoes. Its wet filters
    // still follow channel voice 3 so that switching the bypass off later
    // starts from a settled state.
    if (lowCutOn || highCutOn)
    {
        auto& low = lowCutFilters[3];
        auto& high = highCutFilters[3];
        const double* const wet = wetScratch[3].data();
        for (int i = 0; i < n; ++i)
        {
            double x = wet[i];
            if (lowCutOn)
                x = low.highpass (x);
            if (highCutOn)
                x = high.lowpass (x);
        }
    }

    const double* const in = inScratch[3].data();
    double inMax = inputPeak[3], outMax = outputPeak[3];
    for (int i = 0; i < n; ++i)
    {
        const double o = std::clamp (outputGainScratch[(std::size_t) i] * in[i], -(double) FLT_MAX, (double) FLT_MAX);
        inMax = std::max (inMax, std::abs (in[i]));
        outMax = std::max (outMax, std::abs (o));
        out[i] = (float) o;
    }
    inputPeak[3] = inMax;
    outputPeak[3] = outMax;
}

//==============================================================================
// Taps and particles.

namespace
{
    /** Azimuth and elevation of a source at (azimuthDeg, elevationDeg) moved by the motion at `phase`. */
    void movedPosition (const Motion& motion, double phase, double t, double azimuthDeg, double elevationDeg,
                        double& az, double& el) noexcept
    {
        az = wrap180 (motion.azimuthOffsetDegAt (phase, t) + azimuthDeg);
        el = std::clamp (elevationDeg + motion.elevationOffsetDegAt (phase, t), 0.0, 90.0);
    }

    /** Target gains and the per-sample steps that reach them at the end of the block. */
    void setRamp (const float* gains, bool on, const std::array<float, kNumChannels>& current,
                  std::array<float, kNumChannels>& target, std::array<float, kNumChannels>& steps, int numSamples) noexcept
    {
        const float perSample = 1.0f / (float) std::max (numSamples, 1);
        for (std::size_t c = 0; c < (std::size_t) kNumChannels; ++c)
        {
            target[c] = on ? gains[c] : 0.0f;
            steps[c] = (target[c] - current[c]) * perSample;
        }
    }
} // namespace

void MorvexEngine::prepareTaps (int numSamples) noexcept
{
    const double air = params.airAmount;
    for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
    {
        const auto& tap = params.taps[j];
        const double distance = std::clamp (tap.distance, 0.0, 1.0);

        const double timeMs = delayTimeMs (params, tap.time, tap.division, tap.timing, distance * 20.0);
        meters.tapDelayMs[j] = timeMs;
        tapDelay[j].target = delayTargetSamples (timeMs, sampleRate, tapLines[j].getMaxDelay());

        // 0 dB at distance 0, -12 dB at 100 %.
        const double distanceGain = std::pow (10.0, -12.0 * std::pow (distance, 1.5) / 20.0);
        tapGain[j].target = tap.on ? distanceGain * levelToGain (tap.gain) : 0.0;
        tapFeedback[j].target = tap.on ? std::clamp (tap.feedback, 0.0, 0.95) : 0.0;
        tapAir[j].update (tapAirAmount (tap.distance, air, tap.feedback));

        double az, el;
        movedPosition (motion, tapPhase[j], motionTime, tap.azimuth, tap.elevation, az, el);
        float gains[kNumChannels];
        panner.computeGains (az, el, gains);
        setRamp (gains, tap.on, tapCurrentGains[j], tapTargetGains[j], tapGainSteps[j], numSamples);
    }

    // Routing sums over the bus channels that have a direction (never the LFE).
    for (auto& r : routes)
        r.count = 0;
    for (int c = 0; c < blockChannels; ++c)
    {
        const auto info = channelInfo (c);
        if (! info.directional)
            continue;
        const auto add = [c] (Route& r) { r.channels[r.count++] = c; };
        add (routes[0]);
        if (info.group == Front)
            add (routes[1]);
        else if (info.group == Side)
            add (routes[2]);
        else if (info.group == Height)
            add (routes[3]);
    }
    for (auto& r : routes)
        r.scale = 1.0 / std::max (1.0, std::sqrt ((double) r.count));
}

void MorvexEngine::prepareParticles (int numSamples) noexcept
{
    particleCount = std::clamp (particleField.getCount(), 1, kMaxParticles);
    particlesToRun = std::max (particleCount, particlesRunning);

    double gainSum = 0.0;
    for (int k = 0; k < kMaxParticles; ++k)
    {
        const auto i = (std::size_t) k;
        if (k < particleCount)
        {
            const auto& p = particleField[k];
            particleDelay[i].target = delayTargetSamples (p.timeMs, sampleRate, particleLine.getMaxDelay());
            particleGain[i].target = levelToGain (p.gainDb);
            gainSum += particleGain[i].target;

            double az, el;
            movedPosition (motion, particlePhase[i], motionTime, p.azimuthDeg, p.elevationDeg, az, el);
            float gains[kNumChannels];
            panner.computeGains (az, el, gains);

            if (k >= particlesRunning)
            {
                // A particle joining the cloud starts at its own delay, silent,
                // and fades in: no glide from wherever it was last used.
                particleDelay[i].snap();
                particleReaders[i].jumpTo (particleDelay[i].target);
                particleGain[i].current = 0.0;
                particleCurrentGains[i].fill (0.0f);
            }
            setRamp (gains, true, particleCurrentGains[i], particleTargetGains[i], particleGainSteps[i], numSamples);
        }
        else
        {
            // Beyond the count: fades out over this block (only those that were running sound).
            particleGain[i].target = 0.0;
            setRamp (nullptr, false, particleCurrentGains[i], particleTargetGains[i], particleGainSteps[i], numSamples);
        }
    }

    // Every particle reads the same line, so at low frequencies the fed-back
    // sum is the input times the sum of the gains: dividing by it keeps
    // "feedback" meaning what it means elsewhere, each pass that fraction of
    // the one before, and the loop stable however dense the cloud.
    const auto& pp = params.particles;
    particleFeedback.target = std::clamp (pp.feedback, 0.0, 0.95) / std::max (1.0, gainSum);

    // A distant cloud darkens with every repeat, as a distant tap does.
    particleAir.update (tapAirAmount (pp.distance, params.airAmount, pp.feedback));
}

void MorvexEngine::panInto (const double* out, SpeakerGains& current, const SpeakerGains& steps, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto ci = (std::size_t) c;
        const double g0 = current[ci], step = steps[ci];
        if (g0 == 0.0 && step == 0.0)
            continue; // a loudspeaker this source does not reach
        double* wet = wetScratch[ci].data();
        for (int i = 0; i < n; ++i)
            wet[i] += out[i] * (g0 + step * (double) (i + 1));
        current[ci] = (float) (g0 + step * (double) n);
    }
}

void MorvexEngine::finishRamps (SpeakerGains* current, const SpeakerGains* target, SpeakerGains* steps, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        current[k] = target[k];
        steps[k].fill (0.0f);
    }
}

void MorvexEngine::sumRoute (const Route& route, double* sum, int n) const noexcept
{
    std::fill_n (sum, n, 0.0);
    for (int k = 0; k < route.count; ++k)
    {
        const double* in = inScratch[(std::size_t) route.channels[k]].data();
        for (int i = 0; i < n; ++i)
            sum[i] += in[i];
    }
    for (int i = 0; i < n; ++i)
        sum[i] *= route.scale;
}

void MorvexEngine::runTaps (int numChannels, int n) noexcept
{
    // The four group sums; CH1..CH12 read the inputs themselves.
    for (std::size_t r = 0; r < routes.size(); ++r)
        sumRoute (routes[r], routeScratch[r].data(), n);

    const double* in[kNumTaps];
    double* out[kNumTaps];
    for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
    {
        const int routing = std::clamp (params.taps[j].routing, 0, 15);
        if (routing < 4)
            in[j] = routeScratch[(std::size_t) routing].data();
        else
        {
            const int c = routing - 4;
            const bool present = c < numChannels && channelInfo (c).directional;
            in[j] = present ? inScratch[(std::size_t) c].data() : zeroScratch.data();
        }
        out[j] = tapOutScratch[j].data();
    }

    // Every tap runs, on or off: an off tap keeps writing its line with no
    // feedback, so switching it on brings its echo back at once.
    const VoiceBank bank { tapLines.data(), tapDelay.data(), tapGain.data(), tapFeedback.data(),
                           tapReaders.data(), tapAir.data(), in, out };
    static constexpr std::array<int, kNumTaps> allTaps { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    runDelayVoices (bank, allTaps.data(), kNumTaps, n);

    for (std::size_t j = 0; j < (std::size_t) kNumTaps; ++j)
        panInto (out[j], tapCurrentGains[j], tapGainSteps[j], numChannels, n);
}

void MorvexEngine::runParticles (int numChannels, int n) noexcept
{
    // The cloud is fed with the directional inputs, summed.
    sumRoute (routes[0], monoScratch.data(), n);
    for (int i = 0; i < n; ++i)
        particleFeedbackScratch[(std::size_t) i] = particleFeedback.step();

    float* const data = particleLine.data();
    const int mask = particleLine.getMask();

    // All particles read the one line that they feed back into. Within a run
    // of L samples no read may reach a sample written in that run, so L stays
    // below the shortest delay any head can take meanwhile; with the delays
    // of a real cloud (at least half a millisecond) that is the whole pass.
    for (int start = 0; start < n;)
    {
        double shortest = 1.0e30;
        for (int k = 0; k < particlesToRun; ++k)
        {
            const auto i = (std::size_t) k;
            const auto& r = particleReaders[i];
            const double target = particleDelay[i].target;
            const double low = params.dopplerFree ? std::min ({ r.delay, r.previousDelay, target })
                                                  : std::min (particleDelay[i].current, target);
            shortest = std::min (shortest, low);
        }
        const int run = std::clamp ((int) std::floor (shortest) - 2, 1, n - start);

        std::fill_n (particleSum.data(), run, 0.0);
        for (int k = 0; k < particlesToRun; ++k)
        {
            if (params.dopplerFree)
                runParticleVoice<true> (k, run);
            else
                runParticleVoice<false> (k, run);
            panInto (particleOut.data(), particleCurrentGains[(std::size_t) k], particleGainSteps[(std::size_t) k],
                     numChannels, run);
        }

        int w = particleLine.getWriteIndex();
        const bool airOn = particleAir.enabled;
        for (int i = 0; i < run; ++i)
        {
            const double sum = airOn ? particleAir.processEnabled (particleSum[(std::size_t) i]) : particleSum[(std::size_t) i];
            data[w] = (float) limitForLine (particleFeedbackScratch[(std::size_t) (start + i)] * sum
                                            + monoScratch[(std::size_t) (start + i)]);
            w = (w + 1) & mask;
        }
        particleLine.setWriteIndex (w);
        start += run;
    }
}

template <bool dopplerFree>
void MorvexEngine::runParticleVoice (int k, int n) noexcept
{
    const auto i = (std::size_t) k;
    const float* data = particleLine.data();
    const int mask = particleLine.getMask();
    const double maxDelay = particleLine.getMaxDelay();
    const int w0 = particleLine.getWriteIndex();
    Smoother delay = particleDelay[i], gain = particleGain[i];
    DopplerFreeReader reader = particleReaders[i];
    const float step = fadeStep;
    double* out = particleOut.data();
    double* sum = particleSum.data();

    // The usual case: the particle's delay stands still for the run, and the
    // read is one filter over the run.
    const bool still = dopplerFree ? (reader.fade >= 1.0f && std::abs (delay.target - reader.delay) <= 0.5) : settle (delay);
    if constexpr (! dopplerFree)
    {
        if (still)
            reader.delay = delay.current;
    }

    if (still && readStill (particleLine, reader.delay, n, out))
    {
        if (settle (gain))
        {
            const double g = gain.current;
            for (int s = 0; s < n; ++s)
            {
                out[s] *= g;
                sum[s] += out[s];
            }
        }
        else
        {
            for (int s = 0; s < n; ++s)
            {
                out[s] *= gain.step();
                sum[s] += out[s];
            }
        }
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            const int w = (w0 + s) & mask;
            double y;
            if constexpr (dopplerFree)
            {
                reader.update (delay.target, step);
                y = reader.readAt (data, mask, w, maxDelay);
            }
            else
            {
                reader.delay = delay.step();
                y = DelayLine::readAt (data, mask, w, maxDelay, reader.delay);
            }
            const double v = gain.step() * y;
            out[s] = v;
            sum[s] += v;
        }
    }

    if constexpr (! dopplerFree)
        reader.jumpTo (reader.delay);
    particleDelay[i] = delay;
    particleGain[i] = gain;
    particleReaders[i] = reader;
}

//==============================================================================
void MorvexEngine::updateMeters() noexcept
{
    meters.motionTime = motionTime;

    double largestWet = 0.0;
    for (std::size_t i = 0; i < wetPeak.size(); ++i)
    {
        meters.inputPeakDb[i] = toDb (inputPeak[i]);
        meters.outputPeakDb[i] = toDb (outputPeak[i]);
        meters.wetPeakDb[i] = toDb (wetPeak[i]);
        largestWet = std::max (largestWet, wetPeak[i]);
    }

    for (std::size_t i = 0; i < wetPeak.size(); ++i)
        meters.wetShare[i] = largestWet > 1.0e-9 ? (float) (100.0 * wetPeak[i] / largestWet) : 0.0f;

    meters.dryWet = (float) std::clamp (params.dryWet, 0.0, 100.0);
    meters.activeTaps = (int) std::count_if (params.taps.begin(), params.taps.end(), [] (const TapParameters& t) { return t.on; });
    meters.particleCount = std::clamp (particleField.getCount(), 0, kMaxParticles);
    meters.sampleRate = sampleRate;
    meters.mode = params.mode;
    meters.kill = params.kill;
    meters.bypass = params.bypass;
    meters.tempoBpm = effectiveTempo (tempoInUse (params));

    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

} // namespace tnmx

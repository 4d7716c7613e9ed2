#include "engine/MorvexEngine.h"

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
void MorvexEngine::prepare (double newSampleRate, Layout newLayout)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    layout = newLayout;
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

    // Panner for the layout and the particle cloud: with the tap and particle voices.
    motionSampleRate = sampleRate;
    motionTime = 0.0;

    snapPending = true;

    for (std::size_t j = 0; j < tapPhase.size(); ++j)
        tapPhase[j] = fractionalPart ((double) j * kGoldenFraction);
    for (std::size_t k = 0; k < particlePhase.size(); ++k)
        particlePhase[k] = fractionalPart ((double) k * kGoldenFraction);

    lfeRule = ! describeChannel (layout, 3).directional;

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

    prepareBlock (numSamples);

    if (params.bypass)
        processBypass (channels, numChannels, numSamples);
    else
        processVoices (channels, numChannels, numSamples);

    updateMeters();
    motionTime += (double) numSamples / motionSampleRate;
}

void MorvexEngine::prepareBlock (int /*numSamples: the tap and particle gain ramps span the block*/) noexcept
{
    // 1. Panner set-up and 2. motion set-up: with the tap and particle voices.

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

    // 5. Tap targets, positions and loudspeaker gains, and
    // 6. particle targets, positions and loudspeaker gains: with the tap and
    // particle voices.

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
            // TAPS and PARTICLES: the tap and particle voices fill the wet
            // signal here. Until they exist, the echoes are silent.
            for (int c = 0; c < numChannels; ++c)
                std::fill_n (wetScratch[(std::size_t) c].data(), n, 0.0);

            // The LFE gets its own echo from channel voice 3 when it is not bypassed.
            if (lfeRule && numChannels > 3 && ! params.lfeBypass)
            {
                const int lfe = 3;
                runChannelVoices (&lfe, 1, n);
            }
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
}

//==============================================================================
// The inner loops run two channels side by side: each channel's smoothers and
// filters form a chain of dependent operations from one sample to the next,
// and two independent chains keep the processor busy where one would leave it
// waiting. The results are those of one channel at a time.

void MorvexEngine::runChannelVoices (const int* cs, int count, int n) noexcept
{
    // Channels with and without air run in separate pairs, so no loop
    // branches on the air switch.
    int withAir[kNumChannels], withoutAir[kNumChannels];
    int numWith = 0, numWithout = 0;
    for (int k = 0; k < count; ++k)
    {
        if (channelAir[(std::size_t) cs[k]].enabled)
            withAir[numWith++] = cs[k];
        else
            withoutAir[numWithout++] = cs[k];
    }

    const auto run = [this, n] (const int* list, int size, auto air)
    {
        constexpr bool airOn = decltype (air)::value;
        int k = 0;
        if (params.dopplerFree)
        {
            for (; k + 1 < size; k += 2)
                runChannelVoice<2, true, airOn> (list + k, n);
            if (k < size)
                runChannelVoice<1, true, airOn> (list + k, n);
        }
        else
        {
            for (; k + 1 < size; k += 2)
                runChannelVoice<2, false, airOn> (list + k, n);
            if (k < size)
                runChannelVoice<1, false, airOn> (list + k, n);
        }
    };
    run (withAir, numWith, std::true_type {});
    run (withoutAir, numWithout, std::false_type {});
}

template <int K, bool dopplerFree, bool airOn>
void MorvexEngine::runChannelVoice (const int* cs, int n) noexcept
{
    float* data[K];
    int mask[K], w[K];
    double maxDelay[K];
    const double* in[K];
    double* wet[K];
    // Local copies keep the states in registers through the loop.
    Smoother delay[K], gain[K], feedback[K];
    DopplerFreeReader reader[K];
    AirFilter air[K];

    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        auto& line = channelLines[ci];
        data[k] = line.data();
        mask[k] = line.getMask();
        maxDelay[k] = line.getMaxDelay();
        w[k] = line.getWriteIndex();
        delay[k] = channelDelay[ci];
        gain[k] = channelGain[ci];
        feedback[k] = channelFeedback[ci];
        reader[k] = channelReaders[ci];
        air[k] = channelAir[ci];
        in[k] = inScratch[ci].data();
        wet[k] = wetScratch[ci].data();
    }
    const float step = fadeStep;

    for (int i = 0; i < n; ++i)
    {
#pragma GCC unroll 2
        for (int k = 0; k < K; ++k)
        {
            double y;
            if constexpr (dopplerFree)
            {
                reader[k].update (delay[k].target, step);
                if (reader[k].fade >= 1.0f)
                {
                    y = DelayLine::readAt (data[k], mask[k], w[k], maxDelay[k], reader[k].delay);
                }
                else
                {
                    const double weight = DopplerFreeReader::crossfadeWeight (reader[k].fade);
                    y = weight * DelayLine::readAt (data[k], mask[k], w[k], maxDelay[k], reader[k].delay)
                      + (1.0 - weight) * DelayLine::readAt (data[k], mask[k], w[k], maxDelay[k], reader[k].previousDelay);
                }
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
            wet[k][i] = g * y;
            w[k] = (w[k] + 1) & mask[k];
        }
    }

    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        if constexpr (! dopplerFree)
            reader[k].jumpTo (reader[k].delay);
        channelLines[ci].setWriteIndex (w[k]);
        channelDelay[ci] = delay[k];
        channelGain[ci] = gain[k];
        channelFeedback[ci] = feedback[k];
        channelReaders[ci] = reader[k];
        channelAir[ci] = air[k];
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
    // The particle field's count once the cloud is built here.
    meters.particleCount = std::clamp (params.particles.count, 0, kMaxParticles);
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

#include "engine/MorvexEngine.h"

#include "engine/DelayTime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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
            for (int c = 0; c < numChannels; ++c)
                runChannelVoice (c, n);
        }
        else
        {
            // TAPS and PARTICLES: the tap and particle voices fill the wet
            // signal here. Until they exist, the echoes are silent.
            for (int c = 0; c < numChannels; ++c)
                std::fill_n (wetScratch[(std::size_t) c].data(), n, 0.0);

            // The LFE gets its own echo from channel voice 3 when it is not bypassed.
            if (lfeRule && numChannels > 3 && ! params.lfeBypass)
                runChannelVoice (3, n);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            if (c == 3 && lfeRule && params.lfeBypass)
                runLfeThrough (channels[c] + start, n);
            else
                runOutputStage (c, channels[c] + start, n);
        }
    }
}

//==============================================================================
void MorvexEngine::runChannelVoice (int c, int n) noexcept
{
    const bool airOn = channelAir[(std::size_t) c].enabled;
    if (params.dopplerFree)
        airOn ? runChannelVoice<true, true> (c, n) : runChannelVoice<true, false> (c, n);
    else
        airOn ? runChannelVoice<false, true> (c, n) : runChannelVoice<false, false> (c, n);
}

template <bool dopplerFree, bool airOn>
void MorvexEngine::runChannelVoice (int c, int n) noexcept
{
    const auto ci = (std::size_t) c;
    auto& line = channelLines[ci];
    float* const data = line.data();
    const int mask = line.getMask();
    const double maxDelay = line.getMaxDelay();
    int w = line.getWriteIndex();

    // Local copies keep the states in registers through the loop.
    Smoother delay = channelDelay[ci], gain = channelGain[ci], feedback = channelFeedback[ci];
    DopplerFreeReader reader = channelReaders[ci];
    AirFilter air = channelAir[ci];
    const float step = fadeStep;
    const double* const in = inScratch[ci].data();
    double* const wet = wetScratch[ci].data();

    for (int i = 0; i < n; ++i)
    {
        double y;
        if constexpr (dopplerFree)
        {
            reader.update (delay.target, step);
            const double g = gain.step();
            const double fb = feedback.step();
            if (reader.fade >= 1.0f)
            {
                y = DelayLine::readAt (data, mask, w, maxDelay, reader.delay);
            }
            else
            {
                const double weight = DopplerFreeReader::crossfadeWeight (reader.fade);
                y = weight * DelayLine::readAt (data, mask, w, maxDelay, reader.delay)
                  + (1.0 - weight) * DelayLine::readAt (data, mask, w, maxDelay, reader.previousDelay);
            }
            const double yf = airOn ? air.processEnabled (y) : y;
            data[w] = (float) limitForLine (fb * yf + in[i]);
            wet[i] = g * y;
        }
        else
        {
            const double d = delay.step();
            const double g = gain.step();
            const double fb = feedback.step();
            y = DelayLine::readAt (data, mask, w, maxDelay, d);
            const double yf = airOn ? air.processEnabled (y) : y;
            data[w] = (float) limitForLine (fb * yf + in[i]);
            wet[i] = g * y;
            reader.delay = d;
        }
        w = (w + 1) & mask;
    }

    if constexpr (! dopplerFree)
        reader.jumpTo (reader.delay);

    line.setWriteIndex (w);
    channelDelay[ci] = delay;
    channelGain[ci] = gain;
    channelFeedback[ci] = feedback;
    channelReaders[ci] = reader;
    channelAir[ci] = air;
}

void MorvexEngine::runOutputStage (int c, float* out, int n) noexcept
{
    if (lowCutOn)
        highCutOn ? runOutputStage<true, true> (c, out, n) : runOutputStage<true, false> (c, out, n);
    else
        highCutOn ? runOutputStage<false, true> (c, out, n) : runOutputStage<false, false> (c, out, n);
}

template <bool lowOn, bool highOn>
void MorvexEngine::runOutputStage (int c, float* out, int n) noexcept
{
    const auto ci = (std::size_t) c;
    CutFilter low = lowCutFilters[ci], high = highCutFilters[ci];
    const double* const in = inScratch[ci].data();
    const double* const wet = wetScratch[ci].data();
    double wetMax = wetPeak[ci], inMax = inputPeak[ci], outMax = outputPeak[ci];

    for (int i = 0; i < n; ++i)
    {
        double x = wet[i];
        if constexpr (lowOn)
            x = low.highpass (x);
        if constexpr (highOn)
            x = high.lowpass (x);

        const double wx = x * wetGainScratch[(std::size_t) i];
        const double o = (in[i] * dryScratch[(std::size_t) i] + wx) * outputGainScratch[(std::size_t) i];
        wetMax = std::max (wetMax, std::abs (wx));
        inMax = std::max (inMax, std::abs (in[i]));
        outMax = std::max (outMax, std::abs (o));
        out[i] = (float) clipUnit (o);
    }

    lowCutFilters[ci] = low;
    highCutFilters[ci] = high;
    wetPeak[ci] = wetMax;
    inputPeak[ci] = inMax;
    outputPeak[ci] = std::min (outMax, 1.0);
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

#include "engine/MorvexEngine.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    float toDb (double v)
    {
        return v > 1.0e-12 ? (float) (20.0 * std::log10 (v)) : -240.0f;
    }
} // namespace

void MorvexEngine::prepare (double newSampleRate, Layout newLayout)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    layout = newLayout;
    prepared = true;
    snapPending = true;
    reset();
}

void MorvexEngine::reset()
{
    motionTime = 0.0;
    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

void MorvexEngine::setParameters (const EngineParameters& snapshot)
{
    params = snapshot;
    if (params.linkAll)
        applyLinkAll (params);

    meters.dopplerFree = params.dopplerFree;
    meters.wallSnap = params.wallSnap;
    meters.roomSize = params.roomSize;
}

void MorvexEngine::process (float* const* channels, int numChannels, int numSamples)
{
    if (! prepared || numSamples <= 0)
        return;

    numChannels = std::clamp (numChannels, 0, kNumChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        double peak = 0.0;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, (double) std::abs (channels[c][i]));
        inputPeak[(std::size_t) c] = outputPeak[(std::size_t) c] = peak;
    }

    snapPending = false;
    updateMeters();
    motionTime += numSamples / sampleRate;
}

void MorvexEngine::updateMeters()
{
    meters.motionTime = motionTime;

    double largestWet = 0.0;
    for (int c = 0; c < kNumChannels; ++c)
    {
        const auto i = (std::size_t) c;
        meters.inputPeakDb[i] = toDb (inputPeak[i]);
        meters.outputPeakDb[i] = toDb (outputPeak[i]);
        meters.wetPeakDb[i] = toDb (wetPeak[i]);
        largestWet = std::max (largestWet, wetPeak[i]);
    }

    for (std::size_t i = 0; i < wetPeak.size(); ++i)
        meters.wetShare[i] = largestWet > 1.0e-9 ? (float) (100.0 * wetPeak[i] / largestWet) : 0.0f;

    meters.dryWet = (float) std::clamp (params.dryWet, 0.0, 100.0);
    meters.activeTaps = (int) std::count_if (params.taps.begin(), params.taps.end(), [] (const TapParameters& t) { return t.on; });
    meters.particleCount = params.particles.count;
    meters.sampleRate = sampleRate;
    meters.mode = params.mode;
    meters.kill = params.kill;
    meters.bypass = params.bypass;

    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

} // namespace tnmx

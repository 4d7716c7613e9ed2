/*
 * Lists the local maxima of an impulse response's magnitude, row by row, then merges the rows into
 * one list in time order. A second, independent function reduces such a list to its latest sample.
 */
#include "engine/EchoAnalysis.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

std::vector<Echo> findEchoes (const float* const* channels, int numChannels, int numSamples, double sampleRate,
                              int firstSample, double floorDb, double separationMs)
{
    std::vector<Echo> echoes;
    // The comparison is negated so that a NaN sample rate also gives an empty list.
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || ! (sampleRate > 0.0))
        return echoes;

    const double floorGain = std::pow (10.0, floorDb / 20.0);
    // At 48000 Hz the default 1 ms gives 48 samples on either side.
    const int window = std::max (1, (int) std::lround (separationMs * 0.001 * sampleRate));
    const int start = std::clamp (firstSample, 0, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        if (x == nullptr)
            continue;

        // Most of a response lies below the floor: only the samples above it
        // are compared with their neighbourhood.
        for (int i = start; i < numSamples; ++i)
        {
            const double m = std::abs ((double) x[i]);
            if (! (m > floorGain))
                continue;

            bool peak = true;
            // Earlier samples must be strictly smaller, later ones may be equal, so a plateau
            // counts once, at its first sample.
            for (int k = std::max (start, i - window); k < i && peak; ++k)
                peak = std::abs ((double) x[k]) < m;
            for (int k = i + 1; k <= std::min (numSamples - 1, i + window) && peak; ++k)
                peak = std::abs ((double) x[k]) <= m;
            if (! peak)
                continue;

            echoes.push_back ({ c, i, 1000.0 * i / sampleRate, 20.0 * std::log10 (m) });
            i += window; // nothing within the window can be a peak as well
        }
    }

    // Echoes were pushed row by row, so a stable sort leaves those at the same sample in
    // loudspeaker order.
    std::stable_sort (echoes.begin(), echoes.end(),
                      [] (const Echo& a, const Echo& b) { return a.sample < b.sample; });
    return echoes;
}

int lastEchoSample (const std::vector<Echo>& echoes) noexcept
{
    int last = -1;
    for (const auto& e : echoes)
        last = std::max (last, e.sample);
    return last;
}

} // namespace tnmx

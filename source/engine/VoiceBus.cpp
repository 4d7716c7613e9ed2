#include "engine/VoiceBus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tnmx
{

void VoiceBus::prepareBlock (const BusChannels& channels, int channelCount) noexcept
{
    numChannels = channelCount;
    for (int c = 0; c < kNumChannels; ++c)
        info[(std::size_t) c] = c < channels.numChannels ? channels.info[(std::size_t) c] : ChannelInfo {};

    for (auto& r : routes)
        r.count = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ci = info[(std::size_t) c];
        if (! ci.directional)
            continue;
        const auto add = [c] (Route& r) { r.channels[r.count++] = c; };
        add (routes[allRoute]);
        if (ci.group == Front)
            add (routes[frontRoute]);
        else if (ci.group == Side)
            add (routes[surroundRoute]);
        else if (ci.group == Height)
            add (routes[heightRoute]);
    }
    for (auto& r : routes)
        r.scale = 1.0 / std::max (1.0, std::sqrt ((double) r.count));
}

void VoiceBus::readInputs (const float* const* channels, int start, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c] + start;
        double* y = in[(std::size_t) c].data();
        for (int i = 0; i < n; ++i)
            y[i] = std::abs (x[i]) <= FLT_MAX ? (double) x[i] : 0.0;
    }
}

void VoiceBus::clearWet (int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::fill_n (wet[(std::size_t) c].data(), n, 0.0);
}

bool VoiceBus::isDirectional (int c) const noexcept
{
    return c < numChannels && info[(std::size_t) c].directional;
}

void VoiceBus::sumRoute (int route, double* sum, int n) const noexcept
{
    const auto& r = routes[(std::size_t) route];
    std::fill_n (sum, n, 0.0);
    for (int k = 0; k < r.count; ++k)
    {
        const double* x = in[(std::size_t) r.channels[k]].data();
        for (int i = 0; i < n; ++i)
            sum[i] += x[i];
    }
    for (int i = 0; i < n; ++i)
        sum[i] *= r.scale;
}

} // namespace tnmx

/*
 * Holds the input, wet and routing state that the voices share while a block is cut into passes.
 * prepareBlock comes first, since the other methods rely on the channel count or groups it sets.
 * In each pass readInputs must run before sumRoute, which adds up the converted samples, and
 * clearWet before anything is added to the wet signal.
 */
#include "engine/VoiceBus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tnmx
{

void VoiceBus::prepareBlock (const BusChannels& channels, int channelCount) noexcept
{
    numChannels = channelCount;
    for (int c = 0; c < kNumChannels; ++c)
        info[(std::size_t) c] = c < channels.numChannels ? channels.info[(std::size_t) c] : ChannelInfo {};

    // Without this, channels would pile up from block to block and run past the array.
    for (auto& r : routes)
        r.count = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ci = info[(std::size_t) c];
        if (! ci.directional)
            continue;
        const auto add = [c] (Route& r) { r.channels[r.count++] = c; };
        add (routes[allRoute]);
        // A directional channel of another group is heard through allRoute alone.
        if (ci.group == Front)
            add (routes[frontRoute]);
        else if (ci.group == Side)
            add (routes[surroundRoute]);
        else if (ci.group == Height)
            add (routes[heightRoute]);
    }
    // Four channels give 1 / 2 = 0.5; an empty group gives 1, not a division by zero.
    for (auto& r : routes)
        r.scale = 1.0 / std::max (1.0, std::sqrt ((double) r.count));
}

void VoiceBus::readInputs (const float* const* channels, int start, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c] + start;
        double* y = in[(std::size_t) c].data();
        int i = 0;
#if defined(__SSE2__)
        // Four samples at a time, the test as a mask (the compiler keeps the
        // loop below scalar): what is not finite becomes 0.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), largest = _mm_set1_ps (FLT_MAX);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_loadu_ps (x + i);
            // NaN fails the comparison and infinity exceeds FLT_MAX, so both are masked to zero
            // bits.
            const __m128 finite = _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, magnitude), largest));
            _mm_storeu_pd (y + i, _mm_cvtps_pd (finite));
            _mm_storeu_pd (y + i + 2, _mm_cvtps_pd (_mm_movehl_ps (finite, finite)));
        }
#endif
        // Takes what the fours left: with n = 10, samples 8 and 9.
        for (; i < n; ++i)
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

// Overwrites sum; an empty group leaves silence.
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

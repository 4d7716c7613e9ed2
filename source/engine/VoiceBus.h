#pragma once

#include "engine/ChannelLayout.h"
#include "engine/ParameterIds.h"

#include <array>

namespace tnmx
{

/** Samples handled per pass of the engine's inner loops; blocks of any length
    are cut into passes of this size, so no scratch ever grows. */
inline constexpr int kChunk = 256;
using Chunk = std::array<double, kChunk>;

/** y[i] = x[i] * g[i] for i < n (y may be x). */
inline void multiply (const double* x, const double* g, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = x[i] * g[i];
}

/** A routing group: the bus channels it sums, scaled by 1 / max(1, sqrt(count)). */
struct Route
{
    int channels[kNumChannels];
    int count = 0;
    double scale = 1.0;
};

/** The bus as the voices see it over one pass: each channel's input (finite)
    and the wet signal the voices add into, plus the routing groups of the
    channels that have a direction (never the LFE). Audio thread. */
struct VoiceBus
{
    enum RouteIndex { allRoute = 0, frontRoute = 1, surroundRoute = 2, heightRoute = 3 };

    std::array<Chunk, kNumChannels> in {}, wet {};
    std::array<Route, 4> routes {};   ///< All, Front, Surround, Height
    std::array<ChannelInfo, kNumChannels> info {};   ///< geometry; a front speaker at 0/0 beyond the bus
    int numChannels = 0;              ///< channels processed in the running block

    /** Once per block: the geometry of the engine channels, the channel count
        and the routing groups. */
    void prepareBlock (const BusChannels& channels, int channelCount) noexcept;

    /** The pass's inputs from samples start..start+n of the host channels:
        anything not finite counts as silence. */
    void readInputs (const float* const* channels, int start, int n) noexcept;

    /** Silences the wet signal of every channel of the block over the pass. */
    void clearWet (int n) noexcept;

    /** Whether bus channel `c` exists in this block and has a direction. */
    bool isDirectional (int c) const noexcept;

    /** The scaled sum of a routing group's inputs over the pass. */
    void sumRoute (int route, double* sum, int n) const noexcept;
};

} // namespace tnmx

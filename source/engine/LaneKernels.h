#pragma once

#include "engine/Filters.h"
#include "engine/ParameterIds.h"

namespace tnmx
{

/** The states of one filter stage (a low cut or a high cut) for every output
    channel side by side, so that a sample of all the channels is one set of
    vector operations: the recursion runs from sample to sample, but the
    channels are independent lanes. */
struct CutLanes
{
    alignas (32) double ic1[kNumChannels] {};
    alignas (32) double ic2[kNumChannels] {};

    void reset() noexcept
    {
        for (int c = 0; c < kNumChannels; ++c)
            ic1[c] = ic2[c] = 0.0;
    }
};

/** The lanes a kernel runs for `channels` channels: an even count (two
    doubles fill the narrowest vector), at most kNumChannels. */
constexpr int laneCount (int channels) noexcept
{
    return channels <= 2 ? 2 : (channels >= kNumChannels ? kNumChannels : channels + (channels & 1));
}

/** Runs n samples of the first laneCount(lanes) lanes of `x` (sample i of
    lane c at x[i * laneCount(lanes) + c]) through the low cut's highpass
    (when `low` is not null) and then the high cut's lowpass (when `high` is
    not null), in place. The arithmetic is CutFilter's, states flushed below
    1e-24 as there, so each lane gives that filter's bits. Audio thread. */
void runCutLanes (double* x, int lanes, int n, CutLanes* low, const CutShape& lowShape, CutLanes* high,
                  const CutShape& highShape) noexcept;

} // namespace tnmx

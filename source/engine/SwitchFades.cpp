#include "engine/SwitchFades.h"

#include <algorithm>

namespace tnmx
{

namespace
{
    /** Moves `value` towards `target` by `step` per sample over n samples,
        writing each sample's value; true when it moved at all. */
    bool ramp (double& value, double target, double step, double* values, int n) noexcept
    {
        if (value == target)
            return false;
        for (int i = 0; i < n; ++i)
        {
            value = target > value ? std::min (target, value + step) : std::max (target, value - step);
            values[i] = value;
        }
        return true;
    }
} // namespace

void SwitchFades::prepare (double sampleRate) noexcept
{
    bypassStep = 1.0 / std::max (0.010 * sampleRate, 1.0);
    modeStep = 1.0 / std::max (0.025 * sampleRate, 1.0);
}

void SwitchFades::setTargets (bool bypass, int mode) noexcept
{
    bypassTarget = bypass;
    modeTarget = std::clamp (mode, 0, kNumModes - 1);
}

void SwitchFades::snap() noexcept
{
    bypassMix = bypassTarget ? 1.0 : 0.0;
    for (int m = 0; m < kNumModes; ++m)
        modeMix[(std::size_t) m] = m == modeTarget ? 1.0 : 0.0;
}

void SwitchFades::step (int n) noexcept
{
    // Any share of the untouched signal in the pass is mixed in, also after
    // the fade into bypass has ended within it.
    const double bypassStart = bypassMix;
    const bool bypassMoved = ramp (bypassMix, bypassTarget ? 1.0 : 0.0, bypassStep, bypassScratch.data(), n);
    bypassFading = bypassMoved || bypassStart > 0.0;
    if (bypassFading)
    {
        if (! bypassMoved)
            std::fill_n (bypassScratch.data(), n, bypassMix);
        for (int i = 0; i < n; ++i)
            sharedFeedScratch[(std::size_t) i] = 1.0 - bypassScratch[(std::size_t) i];
    }

    for (int m = 0; m < kNumModes; ++m)
    {
        const auto mi = (std::size_t) m;
        const double start = modeMix[mi];
        double* level = levelScratch[mi].data();
        const bool moved = ramp (modeMix[mi], m == modeTarget ? 1.0 : 0.0, modeStep, level, n);
        modeRuns[mi] = start > 0.0 || modeMix[mi] > 0.0;
        modeFading[mi] = modeRuns[mi] && (moved || start < 1.0);
        feedFading[mi] = modeRuns[mi] && (modeFading[mi] || bypassFading);
        if (! feedFading[mi])
            continue;
        if (! moved)
            std::fill_n (level, n, modeMix[mi]);
        for (int i = 0; i < n; ++i)
            feedScratch[mi][(std::size_t) i] = level[i] * (bypassFading ? 1.0 - bypassScratch[(std::size_t) i] : 1.0);
    }
}

} // namespace tnmx

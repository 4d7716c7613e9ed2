#pragma once

#include "engine/DelayLine.h"
#include "engine/Filters.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

/** Largest magnitude a delay line stores: far beyond any audio, far inside
    float, so that even an absurd finite input cannot overflow the storage into
    infinity and poison the feedback loop. */
inline constexpr double kLineLimit = 1.0e30;

inline double limitForLine (double v) noexcept
{
    return v > kLineLimit ? kLineLimit : (v < -kLineLimit ? -kLineLimit : v);
}

/** A smoother whose glide has come to rest: its value no longer changes by any
    amount that matters, so it can stand still at its target. */
inline bool settle (Smoother& s) noexcept
{
    if (std::abs (s.target - s.current) > 1.0e-9 * std::max (1.0, std::abs (s.target)))
        return false;
    s.current = s.target;
    return true;
}

/** Whether a Doppler-free head stands still: no crossfade runs and its target
    is within half a sample of where it reads. */
inline bool dopplerFreeStill (const DopplerFreeReader& reader, const Smoother& delay) noexcept
{
    return reader.fade >= 1.0f && std::abs (delay.target - reader.delay) <= 0.5;
}

/** A still read head over the next n samples of a line: the head moves one
    sample per sample with a fixed fraction, so the cubic read becomes a
    four-tap filter over consecutive samples. Returns false (and reads nothing)
    when the head is too close for the run or the run wraps. */
inline bool readStill (const DelayLine& line, double delaySamples, int n, double* y) noexcept
{
    const int mask = line.getMask();
    if (delaySamples < 2.0 || delaySamples > line.getMaxDelay())
        return false;
    // Whole samples and fraction as DelayLine::readAt takes them.
    const double whole = std::ceil (delaySamples);
    int first = line.getWriteIndex() - (int) whole;
    if (first < 0)
        first += mask + 1;
    if (first < 1 || first + n + 2 > mask)
        return false;

    const auto [a, b, c, d] = DelayLine::cubicWeights (whole - delaySamples);
    const float* x = line.data() + first;
    for (int s = 0; s < n; ++s)
        y[s] = a * x[s - 1] + b * x[s] + c * x[s + 1] + d * x[s + 2];
    return true;
}

} // namespace tnmx

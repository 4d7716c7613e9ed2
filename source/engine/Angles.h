#pragma once

#include <cmath>

namespace tnmx
{

/** Maps an angle in degrees to -180..180 (180 itself maps to -180). Within
    -540..540 without a library call: there fmod's exact remainder is the
    argument itself or one exact subtraction of 360, so the bits are the same. */
inline double wrap180 (double degrees)
{
    const double y = degrees + 180.0;
    if (y >= 0.0 && y < 360.0)
        return y - 180.0;
    if (y >= 360.0 && y < 720.0)
        return (y - 360.0) - 180.0;
    if (y < 0.0 && y > -360.0)
        return (y + 360.0) - 180.0;
    auto x = std::fmod (y, 360.0);
    if (x < 0.0)
        x += 360.0;
    return x - 180.0;
}

/** cos and sin of `theta` in 0..pi/2 from their Taylor series (to within
    1e-13, far below the float the panner stores; exact 1 and 0 at 0), for
    the panning laws that need both for every source every block. */
inline void quarterCosSin (double theta, double& c, double& s) noexcept
{
    const double x2 = theta * theta;
    s = theta * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0
        + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0
        + x2 * (1.0 / 355687428096000.0)))))))));
    c = 1.0 + x2 * (-1.0 / 2.0 + x2 * (1.0 / 24.0 + x2 * (-1.0 / 720.0 + x2 * (1.0 / 40320.0
        + x2 * (-1.0 / 3628800.0 + x2 * (1.0 / 479001600.0 + x2 * (-1.0 / 87178291200.0
        + x2 * (1.0 / 20922789888000.0 + x2 * (-1.0 / 6402373705728000.0)))))))));
}

/** Maps a value to 0..1 by dropping its integer part (toward zero), adding 1 when negative. */
inline double wrap01 (double x)
{
    auto p = x - std::trunc (x);
    if (p < 0.0)
        p += 1.0;
    return p;
}

inline constexpr double kPi = 3.14159265358979323846;

inline double degreesToRadians (double degrees) { return degrees * (kPi / 180.0); }

} // namespace tnmx

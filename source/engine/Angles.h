#pragma once

#include <cmath>

namespace tnmx
{

/** Maps an angle in degrees to -180..180 (180 itself maps to -180). */
inline double wrap180 (double degrees)
{
    auto x = std::fmod (degrees + 180.0, 360.0);
    if (x < 0.0)
        x += 360.0;
    return x - 180.0;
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

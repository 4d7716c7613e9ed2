/*
 * Turns a motion type, speed, phase and clock into angle offsets, and adds them to a source's
 * placed direction. movedPosition is the combined entry: rotations and stillness take a short
 * path, while the other types go through the two offset functions, which draw on the shared sine
 * table or on randomWalk. Nothing here advances the clock or keeps state between calls, so equal
 * arguments give equal positions.
 */
#include "engine/Motion.h"

#include "engine/Angles.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

SineTable::SineTable()
{
    for (int i = 0; i < kSize; ++i)
        table[(std::size_t) i] = std::sin (2.0 * kPi * i / kSize);
}

const SineTable& SineTable::instance()
{
    static const SineTable table;
    return table;
}

namespace
{
    constexpr std::uint32_t kElevationSeed = 0x1EEEu;

    double unitHash (std::uint32_t v)
    {
        // The lowest bit of v is dropped first, so 6 and 7 hash alike.
        std::uint32_t h = ((v & 0xFFFFFFFEu) ^ 0xA53C9E11u) * 1664525u + 1013904223u;
        h ^= h >> 15;
        h *= 739982445u;
        h ^= h >> 12;
        h *= 695872825u;
        h ^= h >> 15;
        // Maps h to -1 up to just below 1: 0 gives -1, 2147483648 gives 0.
        return 2.0 * (double) h / 4294967296.0 - 1.0;
    }

    /** The rotations' azimuth offset (clockwise) for a wrapped phase p. */
    inline double rotationDeg (double speed, double p, double t) noexcept
    {
        return wrap180 (360.0 * speed * t + 360.0 * p);
    }
} // namespace

double Motion::randomWalk (double t, double phase, std::uint32_t seedXor) const noexcept
{
    const double x = 2.0 * speed * t;
    const double k = std::floor (x);
    const double f = std::clamp (x - k, 0.0, 1.0);
    // Zero slope at both ends lets successive steps join without a kink; f = 0.6 gives 0.648.
    const double smooth = f * f * (3.0 - 2.0 * f);

    // Phases are told apart in steps of 1/65536.
    const std::uint32_t base = (std::uint32_t) (std::int64_t) (phase * 65536.0) * 40503u;
    const std::uint32_t seed = base ^ seedXor;
    // The step index wraps like the rest of the 32-bit arithmetic.
    const auto step = (std::uint32_t) (std::int64_t) k;
    const double now = unitHash (seed ^ (step * 0x9E3779B1u));
    // This is the value the following step computes as `now`, which keeps the walk continuous.
    const double next = unitHash (seed ^ ((step + 1u) * 0x9E3779B1u));
    return now + (next - now) * smooth;
}

double Motion::azimuthOffsetDegAt (double phase, double t) const noexcept
{
    // Wrapping comes before the fractional multipliers below; otherwise phases 0.2 and 1.2 would
    // give different Float offsets.
    const double p = wrap01 (phase);
    const double s = speed;
    const auto& sine = SineTable::instance();

    switch (type)
    {
        case RotateCW:  return rotationDeg (s, p, t);
        case RotateCCW: return -rotationDeg (s, p, t);
        case Random:    return 90.0 * randomWalk (t, p, 0u);
        case Float:
            // The weights bound the swing to 34 degrees either way.
            return 20.0 * sine.sinT (wrap01 (s * t + p)) + 9.0 * sine.sinT (wrap01 (1.7 * s * t + 2.3 * p))
                   + 5.0 * sine.sinT (wrap01 (2.9 * s * t + 0.37 * p));
        default:        return 0.0;
    }
}

double Motion::elevationOffsetDegAt (double phase, double t) const noexcept
{
    const double p = wrap01 (phase);
    const double s = speed;
    const auto& sine = SineTable::instance();

    switch (type)
    {
        // The separate seed keeps elevation from copying the azimuth walk.
        case Random: return 30.0 * randomWalk (t, p, kElevationSeed);
        case UpDown: return 45.0 * sine.sinT (wrap01 (s * t + p));
        case Float:
            return 12.0 * sine.sinT (wrap01 (1.3 * s * t + 0.7 * p)) + 5.0 * sine.sinT (wrap01 (2.3 * s * t + 1.7 * p));
        default:     return 0.0;
    }
}

void Motion::movedPosition (double phase, double t, double azimuthDeg, double elevationDeg,
                            double& az, double& el) const noexcept
{
    // The rotations and no motion leave the elevation where it was placed:
    // for them, which the taps and particles of most settings follow every
    // block, the offsets without going through both general functions.
    if (type != Random && type != UpDown && type != Float)
    {
        const double offset = type == RotateCW    ? rotationDeg (speed, wrap01 (phase), t)
                              : type == RotateCCW ? -rotationDeg (speed, wrap01 (phase), t)
                                                  : 0.0;
        az = wrap180 (offset + azimuthDeg);
        // Adding 0.0 turns -0.0 into +0.0, as the general path's zero offset does.
        el = std::clamp (elevationDeg + 0.0, 0.0, 90.0);
        return;
    }
    az = wrap180 (azimuthOffsetDegAt (phase, t) + azimuthDeg);
    // UpDown from 30 degrees reaches -15 at its lowest and is held at 0.
    el = std::clamp (elevationDeg + elevationOffsetDegAt (phase, t), 0.0, 90.0);
}

double spreadPhase (int index) noexcept
{
    constexpr double kGoldenFraction = 0.6180339887;
    const double v = (double) index * kGoldenFraction;
    // Indices 1, 2 and 3 give about 0.618, 0.236 and 0.854.
    return v - std::floor (v);
}

} // namespace tnmx

/*
 * Checks how a Motion turns a phase and a time into azimuth and elevation offsets in degrees, and
 * how movedPosition adds those offsets to a placed direction. The motion helper sets type and
 * speed, and each test passes phase and time per call, so one Motion can be sampled at any time in
 * any order. Expected values come from hand-worked angles, from std::sin or from constants worked
 * out beforehand. Closed formulas are compared within a tolerance, while negation and the moved
 * position must match bit for bit.
 */
#include "engine/Motion.h"

#include "engine/Angles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

tnmx::Motion motion (int type, double speed)
{
    tnmx::Motion m;
    m.type = type;
    m.speed = speed;
    return m;
}

TEST (Motion, SineTableInterpolatesOneCycle)
{
    const auto& t = tnmx::SineTable::instance();
    // sinT takes its argument in cycles, not radians, so x = 0.25 stands for a quarter turn and is
    // compared with sin (pi / 2).
    for (double x = 0; x < 1.0; x += 0.0137)
        EXPECT_NEAR (t.sinT (x), std::sin (2 * M_PI * x), 2e-6) << x;
    EXPECT_NEAR (t.sinT (0.25), 1.0, 1e-12);
    EXPECT_EQ (&t, &tnmx::SineTable::instance());
}

TEST (Motion, OffsetsOfEachType)
{
    struct Case
    {
        const char* what;
        int type;
        double speed, phase, t, azimuth, elevation;
    };
    // Rotation is 360 * (speed * t + phase) wrapped to -180..180 with the upper end left out: 0.25
    // * 2 is half a turn, 180, which comes out as -180. Up-Down is a sine of 45 degrees amplitude,
    // so its top is at a quarter cycle and its bottom at three quarters. Type values outside the
    // known ones must give zero offsets.
    const Case cases[] {
        { "CW quarter turn", tnmx::Motion::RotateCW, 0.25, 0, 1, 90, 0 },
        { "CW half turn wraps to -180", tnmx::Motion::RotateCW, 0.25, 0, 2, -180, 0 },
        { "CW phase offset", tnmx::Motion::RotateCW, 0.25, 0.5, 0, -180, 0 },
        { "CW negative phase wraps", tnmx::Motion::RotateCW, 0.25, -0.25, 0, -90, 0 },
        { "CCW quarter turn", tnmx::Motion::RotateCCW, 0.25, 0, 1, -90, 0 },
        { "Up-Down top", tnmx::Motion::UpDown, 1, 0, 0.25, 0, 45 },
        { "Up-Down bottom", tnmx::Motion::UpDown, 1, 0, 0.75, 0, -45 },
        { "Static", tnmx::Motion::Static, 1, 0.3, 5, 0, 0 },
        { "unknown type", 9, 1, 0.3, 5, 0, 0 },
        { "negative type", -1, 1, 0.3, 5, 0, 0 },
        { "Float at rest", tnmx::Motion::Float, 1, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto m = motion (c.type, c.speed);
        EXPECT_NEAR (m.azimuthOffsetDegAt (c.phase, c.t), c.azimuth, 1e-6);
        EXPECT_NEAR (m.elevationOffsetDegAt (c.phase, c.t), c.elevation, 1e-6);
    }
}

TEST (Motion, CounterClockwiseIsTheExactNegationOfClockwise)
{
    const auto cw = motion (tnmx::Motion::RotateCW, 0.37), ccw = motion (tnmx::Motion::RotateCCW, 0.37);
    for (double t = 0; t < 10; t += 0.31)
        for (double p = -1.5; p < 1.5; p += 0.17)
            EXPECT_EQ (ccw.azimuthOffsetDegAt (p, t), -cw.azimuthOffsetDegAt (p, t));
}

TEST (Motion, FloatFollowsItsSumOfSines)
{
    const auto m = motion (tnmx::Motion::Float, 0.3);
    const double p = 0.2, t = 1.7, s = 0.3;
    const auto w = [] (double x) { return x - std::floor (x); };
    const auto S = [&] (double x) { return std::sin (2 * M_PI * w (x)); };
    // The first term's argument is 0.3 * 1.7 + 0.2 = 0.71 cycles, the second's 0.867 + 0.46 =
    // 1.327, which w brings to 0.327. The amplitudes add up to 34 degrees, so a sine table error
    // of 2e-6 stays far below the 1e-3 allowed.
    EXPECT_NEAR (m.azimuthOffsetDegAt (p, t), 20 * S (s * t + p) + 9 * S (1.7 * s * t + 2.3 * p) + 5 * S (2.9 * s * t + 0.37 * p), 1e-3);
    EXPECT_NEAR (m.elevationOffsetDegAt (p, t), 12 * S (1.3 * s * t + 0.7 * p) + 5 * S (2.3 * s * t + 1.7 * p), 1e-3);
}

TEST (Motion, RandomWandersSmoothlyWithinItsRange)
{
    const auto m = motion (tnmx::Motion::Random, 0.5);

    // The walk's points, one every 1 / (2 s) = 1 s, worked out once from the
    // hash's definition (azimuth seed A, elevation seed B; r in -1..1).
    struct Point { double phase; int k; double azimuthR, elevationR; };
    const Point points[] = {
        { 0.3, 0, -0.252280989662, 0.524979106616 },   { 0.3, 1, -0.110663962550, -0.662716516759 },
        { 0.3, 2, 0.357213462703, 0.499797453638 },    { 0.3, 3, 0.057882645633, -0.141944020987 },
        { 0.75, 0, -0.835116984323, 0.037211076356 },  { 0.75, 1, 0.905467238277, 0.433025967795 },
        { 0.75, 2, -0.396170353051, 0.366967692040 },  { 0.0, 0, 0.804511613213, -0.316564757843 },
    };
    for (const auto& point : points)
    {
        SCOPED_TRACE (std::to_string (point.phase) + " at " + std::to_string (point.k) + " s");
        EXPECT_NEAR (m.azimuthOffsetDegAt (point.phase, point.k), 90.0 * point.azimuthR, 1e-9);
        EXPECT_NEAR (m.elevationOffsetDegAt (point.phase, point.k), 30.0 * point.elevationR, 1e-9);
    }

    // Between two points it eases along a smoothstep: a quarter of the way in
    // time is 0.15625 of the way in value, half way is the mean.
    const double phase = 0.3, r1 = -0.110663962550, r2 = 0.357213462703;
    // 1.25 s lies a quarter of the way from point 1 to point 2: 3 * 0.25^2 - 2 * 0.25^3 = 0.15625,
    // which gives about -3.4 degrees.
    EXPECT_NEAR (m.azimuthOffsetDegAt (phase, 1.25), 90.0 * (r1 + 0.15625 * (r2 - r1)), 1e-9);
    EXPECT_NEAR (m.azimuthOffsetDegAt (phase, 1.5), 90.0 * 0.5 * (r1 + r2), 1e-9);

    double previous = m.azimuthOffsetDegAt (phase, 0);
    for (double t = 0.001; t < 20; t += 0.001)
    {
        const double a = m.azimuthOffsetDegAt (phase, t), e = m.elevationOffsetDegAt (phase, t);
        ASSERT_LE (std::abs (a), 90.0);
        ASSERT_LE (std::abs (e), 30.0);
        // The steepest possible move is from -90 to 90 degrees within 1 s, and a smoothstep peaks
        // at 1.5 times the mean slope. That is 270 degrees per second or 0.27 per 1 ms step, so
        // 1.0 leaves room for a fast glide but not for a break between points.
        ASSERT_LT (std::abs (a - previous), 1.0) << t; // no jumps
        previous = a;
    }

    // Phases in the same 1/65536 step move as one; others do not.
    EXPECT_EQ (m.azimuthOffsetDegAt (0.3, 3.3), m.azimuthOffsetDegAt (0.3 + 1e-7, 3.3));
    // 0.3 * 65536 is 19660.8 and adding 1e-7 moves it by under 0.01, while 0.4 gives 26214.4,
    // another step.
    EXPECT_NE (m.azimuthOffsetDegAt (0.3, 3.3), m.azimuthOffsetDegAt (0.4, 3.3));
}

// A moved position is the placed one plus both offsets, wrapped and held to
// 0..90 degrees, to the bit, for every type (and types out of range, which
// stand still), whichever way the type gets there.
TEST (Motion, MovedPositionIsThePlacedOnePlusTheOffsets)
{
    tnmx::Motion m;
    m.speed = 0.37;
    for (const int type : { -1, 0, 1, 2, 3, 4, 5, 6 })
        for (const double phase : { 0.0, 0.3819660113, 0.99, 1.7, -0.25 })
            for (const double t : { 0.0, 0.5, 13.25, 1234.5678 })
                for (const double azimuth : { -180.0, -30.0, 0.0, 110.0, 179.9 })
                    for (const double elevation : { 0.0, 45.0, 90.0 })
                    {
                        SCOPED_TRACE ("type " + std::to_string (type) + ", phase " + std::to_string (phase) + ", t "
                                      + std::to_string (t) + ", at " + std::to_string (azimuth) + "/" + std::to_string (elevation));
                        m.type = type;
                        double az = 0.0, el = 0.0;
                        m.movedPosition (phase, t, azimuth, elevation, az, el);
                        // Comparing with == means movedPosition may not take a shortcut that
                        // rounds differently from the two separate offset calls.
                        EXPECT_EQ (az, tnmx::wrap180 (m.azimuthOffsetDegAt (phase, t) + azimuth));
                        EXPECT_EQ (el, std::clamp (elevation + m.elevationOffsetDegAt (phase, t), 0.0, 90.0));
                    }
}

} // namespace

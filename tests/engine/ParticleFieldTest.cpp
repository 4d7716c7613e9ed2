/*
 * Builds particle clouds from parameter sets and checks the delays, gains, directions, depths and
 * phases that come out. The tests take a new field from a helper that calls rebuild, except the
 * last, which keeps one field and lets ensureBuilt follow the changing parameters. A change to the
 * generator can stay inside the ranges checked here and still fail the pinned particle.
 */
#include "engine/ParticleField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tnmx::ParticleParameters;

tnmx::ParticleField build (const ParticleParameters& p)
{
    tnmx::ParticleField f;
    f.rebuild (p);
    return f;
}

TEST (ParticleField, DefaultCloudMatchesItsReferenceParticle)
{
    // The tolerances sit near the last digit of each literal, so a shift in the numbers behind
    // particle 0 or in the defaults shows here.
    const auto f = build (ParticleParameters {});
    ASSERT_EQ (f.getCount(), 32);
    const auto& p = f[0];
    EXPECT_NEAR (p.timeMs, 220.66, 0.01);
    EXPECT_NEAR (p.gainDb, -10.619, 0.001);
    EXPECT_NEAR (p.azimuthDeg, -168.839, 0.001);
    EXPECT_NEAR (p.elevationDeg, 20.616, 0.001);
    EXPECT_NEAR (p.depth, 0.5444, 0.0001);
    EXPECT_NEAR (p.phase, 0.0409, 0.0001);
}

TEST (ParticleField, ParticlesStayInsideTheirRangesForEveryShapeAndSpread)
{
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int distribution = 0; distribution < 2; ++distribution)
        {
            SCOPED_TRACE (std::to_string (pattern) + "/" + std::to_string (distribution));
            ParticleParameters pp;
            pp.count = 100;
            pp.pattern = pattern;
            pp.distribution = distribution;
            // The centres lie close to their upper limits (4000 of 5000 ms, 10 of 12 dB, 170 of
            // 180 degrees) under wide spreads, so limiting and wrapping are put to work.
            pp.time = 4000;
            pp.timeDiv = 1;
            pp.gain = 10;
            pp.gainDiv = 24;
            pp.panDiv = 180;
            pp.azimuth = 170;
            pp.elevation = 60;
            const auto f = build (pp);
            for (int i = 0; i < f.getCount(); ++i)
            {
                const auto& p = f[i];
                ASSERT_GE (p.timeMs, 0.5);
                ASSERT_LE (p.timeMs, 5000);
                ASSERT_GE (p.gainDb, -60);
                ASSERT_LE (p.gainDb, 12);
                ASSERT_GE (p.azimuthDeg, -180);
                // Half-open, as 180 and -180 are one direction: it must be reported as -180.
                ASSERT_LT (p.azimuthDeg, 180);
                ASSERT_GE (p.elevationDeg, 0);
                ASSERT_LE (p.elevationDeg, 90);
                ASSERT_GE (p.depth, 0);
                ASSERT_LE (p.depth, 1);
            }
        }
}

TEST (ParticleField, SpreadsAtZeroAndShapeRules)
{
    ParticleParameters flat;
    flat.timeDiv = 0;
    flat.gainDiv = 0;
    flat.distance = 0;
    flat.count = 100;
    const auto f = build (flat);
    for (int i = 0; i < 100; ++i)
    {
        // 320 ms and -6 dB are defaults not set above, so changing them breaks these exact
        // comparisons.
        EXPECT_EQ (f[i].timeMs, 320.0);
        EXPECT_EQ (f[i].gainDb, -6.0);
    }

    ParticleParameters horizontal;
    horizontal.pattern = 1;
    horizontal.panDiv = 180;
    horizontal.count = 100;
    const auto h = build (horizontal);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (h[i].elevationDeg, 0.0);

    // Sphere at ear height: the lower half of the band rests at 0.
    ParticleParameters sphere;
    sphere.count = 100;
    sphere.panDiv = 0;
    const auto s = build (sphere);
    int atZero = 0;
    // Each comparison adds 0 or 1; 26 to 74 particles of 100 may rest at 0, leaving room around
    // one half.
    for (int i = 0; i < 100; ++i)
        atZero += s[i].elevationDeg == 0.0;
    EXPECT_GT (atZero, 25);
    EXPECT_LT (atZero, 75);
}

TEST (ParticleField, DeterministicAndIndependentOfTheCount)
{
    ParticleParameters a;
    a.count = 10;
    ParticleParameters b = a;
    b.count = 90;
    const auto fa = build (a), fb = build (b), again = build (a);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (fa[i].timeMs, fb[i].timeMs);
        EXPECT_EQ (fa[i].azimuthDeg, fb[i].azimuthDeg);
        EXPECT_EQ (fa[i].gainDb, fb[i].gainDb);
        // Index 0 is left out because 0 / 10 and 0 / 90 are both 0, so its phase need not differ.
        if (i > 0)
        {
            EXPECT_NE (fa[i].phase, fb[i].phase); // i / count
        }
        EXPECT_EQ (fa[i].phase, again[i].phase);
    }

    ParticleParameters none;
    // The count is held to 1 to 100, so even a count of 0 leaves f[0] to read.
    none.count = 0;
    EXPECT_EQ (build (none).getCount(), 1);
    ParticleParameters many;
    many.count = 500;
    EXPECT_EQ (build (many).getCount(), 100);
}

TEST (ParticleField, EnsureBuiltRebuildsOnlyOnAChange)
{
    tnmx::ParticleField f;
    EXPECT_FALSE (f.isBuilt());
    ParticleParameters p;
    f.ensureBuilt (p);
    EXPECT_TRUE (f.isBuilt());
    // Copied as a number, since the next ensureBuilt replaces the particle it came from.
    const double t0 = f[0].timeMs;

    p.time = 1000;
    f.ensureBuilt (p);
    EXPECT_NE (f[0].timeMs, t0);

    p.feedback = 0.5; // any field counts, the feedback too
    p.count = 7;
    f.ensureBuilt (p);
    EXPECT_EQ (f.getCount(), 7);
}

} // namespace

/*
 * Checks the arithmetic that turns room size, tempo and air settings into delay times and filter
 * amounts. Each test calls the functions directly with hand-worked results, and many inputs lie
 * outside the accepted range to show where the limits act.
 */
#include "engine/DelayTime.h"

#include <gtest/gtest.h>

namespace
{

using tnmx::EngineParameters;

TEST (DelayTime, WallSnapPicksTheNearerReflection)
{
    struct Case { double room, timeMs, distanceM, expectedMs; };
    // The times fit sound at 343 m/s. With 12 m and the distance limited to 6 m, the paths are 6 m
    // (17.493 ms) and 18 m (52.478 ms); 100 ms is nearer the second.
    for (const auto& k : { Case { 12.0, 250.0, 0.0, 34.985 },
                           Case { 12.0, 100.0, 10.0, 52.478 },    // a tap at 50 %: 10 m, limited to 6 m
                           Case { 12.0, 0.0, 10.0, 17.493 },
                           Case { 1.0, 900.0, 0.0, 8.746 },       // room at least 3 m
                           Case { 90.0, 0.0, 0.0, 116.618 } })   // at most 40 m
    {
        SCOPED_TRACE (testing::Message() << k.room << " m, " << k.timeMs << " ms, " << k.distanceM << " m");
        EXPECT_NEAR (tnmx::wallSnappedTimeMs (k.room, k.timeMs, k.distanceM), k.expectedMs, 0.001);
    }
}

TEST (DelayTime, TempoLimitsApplyToEveryTempoSource)
{
    struct Case { double bpm, hostBpm; int division, timing; double swing, expectedMs; };
    // Tempo stays within 20 to 320 BPM: 10 BPM gives 60000 / 20 = 3000 ms. A host tempo of 0 or
    // below leaves p.bpm in charge, and the longest result is 5000 ms.
    for (const auto& k : { Case { 10.0, 0.0, 2, 0, 0.0, 3000.0 }, Case { 400.0, 0.0, 2, 0, 0.0, 187.5 },
                           Case { 120.0, 10.0, 2, 0, 0.0, 3000.0 }, Case { 120.0, 400.0, 2, 0, 0.0, 187.5 },
                           Case { 120.0, -1.0, 2, 0, 0.0, 500.0 }, Case { 120.0, 0.0, 9, 0, 0.0, 31.25 },
                           Case { 120.0, 0.0, -3, 0, 0.0, 2000.0 }, Case { 120.0, 0.0, 0, 1, 0.0, 3000.0 },
                           Case { 20.0, 0.0, 0, 1, 100.0, 5000.0 }, Case { 120.0, 0.0, 2, 0, -20.0, 500.0 },
                           Case { 120.0, 0.0, 2, 0, 300.0, 750.0 } })
    {
        SCOPED_TRACE (testing::Message() << k.bpm << " / host " << k.hostBpm << " div " << k.division);
        EngineParameters p;
        p.tempoSync = true;
        p.bpm = k.bpm;
        p.hostBpm = k.hostBpm;
        p.swing = k.swing;
        EXPECT_NEAR (tnmx::syncedTimeMs (p, 1.0, k.division, k.timing), k.expectedMs, 1.0e-9);
    }
}

TEST (DelayTime, AirAmounts)
{
    EXPECT_DOUBLE_EQ (tnmx::channelAirAmount (1000.0, 1.0, 0.5), 40.0);
    EXPECT_DOUBLE_EQ (tnmx::channelAirAmount (5000.0, 2.0, 3.0), 40.0 * (1.0 + 8.0 * 0.95));
    EXPECT_DOUBLE_EQ (tnmx::tapAirAmount (0.5, 0.4, 0.0), 8.0);
    EXPECT_DOUBLE_EQ (tnmx::tapAirAmount (2.0, 0.0, 0.5), 0.0);
}

} // namespace

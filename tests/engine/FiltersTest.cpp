/*
 * Checks the one-pole smoother, the air filter and the wet cut filters against closed-form values
 * instead of recorded output. Each filter is prepared with a sample rate first, then given its
 * target, amount or cutoff, and then run sample by sample. The smoother and air tests also read
 * internal fields such as the coefficient, state and cutoff, while the cut filters are judged
 * purely by the level of a rendered sine.
 */
#include "engine/Filters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tnmx::AirFilter;
using tnmx::CutFilter;
using tnmx::Smoother;

// 480 steps at 48 kHz are 10 ms, one time constant, so the value must stand at 1 - 1/e, about
// 0.632. The 1e-9 tolerance demands an exponential coefficient: the shortcut 1/480 would be off by
// about 2e-4.
TEST (Smoother, TimeConstantAndRateZero)
{
    Smoother s;
    s.prepare (0.010, 48000.0);
    s.target = 1.0;
    for (int i = 0; i < 480; ++i)
        s.step();
    EXPECT_NEAR (s.current, 1.0 - std::exp (-1.0), 1.0e-9);

    Smoother instant;
    // A rate of 0 must give a coefficient of 1, a jump straight to the target, and not a division
    // by zero.
    instant.prepare (0.040, 0.0);
    EXPECT_EQ (instant.coefficient, 1.0);

    Smoother tiny;
    tiny.current = tiny.target = 1.0e-30;
    EXPECT_EQ (tiny.step(), 0.0);              // used as 0 ...
    EXPECT_EQ (tiny.current, 1.0e-30);         // ... but not stored as 0
}

TEST (AirFilter, CutoffLaw)
{
    struct Case { double amount, rate, cutoffHz; };
    // The expected values fit 20000 * exp (-0.035 * amount): 40 gives 4932 and 80 gives 1216. At
    // 100 that would be 604, so the 900 shows a lower limit, and 7200 at 16 kHz shows a cap at
    // 0.45 of the rate.
    for (const auto& k : { Case { 40.0, 48000.0, 4932.0 }, Case { 80.0, 48000.0, 1216.0 }, Case { 100.0, 48000.0, 900.0 },
                           Case { 0.01, 48000.0, 19993.0 }, Case { 0.01, 16000.0, 7200.0 } })
    {
        SCOPED_TRACE (testing::Message() << k.amount << " at " << k.rate);
        AirFilter f;
        f.prepare (k.rate);
        f.update (k.amount);
        EXPECT_TRUE (f.enabled);
        EXPECT_NEAR (f.cutoffHz, k.cutoffHz, 1.0);
    }
}

TEST (AirFilter, ZeroAmountDisablesAndClears)
{
    AirFilter f;
    f.prepare (48000.0);
    f.update (40.0);
    // Charges the state, so that the later check for 0 proves a reset.
    for (int i = 0; i < 10; ++i)
        f.process (1.0);
    EXPECT_GT (f.state, 0.0);
    f.update (0.0);
    EXPECT_FALSE (f.enabled);
    EXPECT_EQ (f.state, 0.0);
    EXPECT_EQ (f.process (0.7), 0.7);
}

// Measured response of the wet filters on a rendered sine, against the
// bilinear image of the analogue Butterworth prototype.
TEST (CutFilter, ButterworthResponse)
{
    struct Case { bool high; double cutoff, frequency; };
    const Case cases[] {
        { false, 120.0, 120.0 }, { false, 120.0, 60.0 }, { false, 120.0, 30.0 }, { false, 120.0, 1000.0 },
        { true, 6000.0, 6000.0 }, { true, 6000.0, 12000.0 }, { true, 2000.0, 4000.0 }, { true, 2000.0, 8000.0 },
        { false, 2.0, 10.0 },   // below 5 Hz it runs at 5 Hz
    };
    const double rate = 48000.0, pi = 3.14159265358979323846;

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << (k.high ? "high cut " : "low cut ") << k.cutoff << " Hz at " << k.frequency << " Hz");
        CutFilter f;
        f.prepare (rate);
        f.setCutoff (k.cutoff);

        const int n = (int) (rate * 2);
        double energy = 0.0;   // over the second second: a whole number of periods
        for (int i = 0; i < n; ++i)
        {
            const double x = std::sin (2.0 * pi * k.frequency * i / rate);
            const double y = k.high ? f.lowpass (x) : f.highpass (x);
            if (i >= n / 2)
                energy += y * y;
        }
        // A sine of peak A has a mean square of A * A / 2, hence the factor 2. The first second is
        // left out to let the filter settle.
        const double peak = std::sqrt (2.0 * energy / (n / 2));

        const double fc = std::max (k.cutoff, 5.0);
        // The bilinear transform warps frequency by tan, so r is the ratio the analogue prototype
        // sees. At r = 1 both formulas give 1 / sqrt (2), or -3.01 dB.
        const double r = std::tan (pi * k.frequency / rate) / std::tan (pi * fc / rate);
        const double expected = k.high ? 1.0 / std::sqrt (1.0 + std::pow (r, 4.0)) : r * r / std::sqrt (1.0 + std::pow (r, 4.0));
        EXPECT_NEAR (20.0 * std::log10 (peak), 20.0 * std::log10 (expected), 0.05);
        if (k.frequency == k.cutoff)
        {
            EXPECT_NEAR (20.0 * std::log10 (peak), -3.01, 0.05);
        }
    }
}

} // namespace

// The meters' dB: the float std::log2 gives, without its library call, and
// the many peaks' vector lanes alike to the bit.

#include "engine/PeakDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

float libraryDb (double peak)
{
    return peak > 1.0e-12 ? (float) (6.0205999132796239 * std::log2 (peak)) : -240.0f;
}

// Peaks over the whole range a meter sees, and then some: every octave from
// 1e-12 to 1e6 with random mantissas, and the mantissas near the ends of the
// series' range and near 1 (0 dB), where a dB of few bits is easiest to miss.
std::vector<double> peaksToCheck()
{
    std::vector<double> peaks;
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    for (int octave = -40; octave <= 20; ++octave)
        for (int k = 0; k < 20000; ++k)
            peaks.push_back (std::ldexp (mantissa (random), octave));
    for (const double centre : { 1.0, std::sqrt (0.5), std::sqrt (2.0), 0.5, 2.0 })
        for (int k = -300; k <= 300; ++k)
            peaks.push_back (centre * (1.0 + k * 1.0e-9));
    return peaks;
}

TEST (PeakDb, IsTheLibrarysFloatButOnceInAGreatWhileItsNeighbour)
{
    const auto peaks = peaksToCheck();
    int neighbours = 0;
    for (const double peak : peaks)
    {
        const float expected = libraryDb (peak), db = tnmx::peakDb (peak);
        if (db == expected)
            continue;
        ++neighbours;
        ASSERT_TRUE (db == std::nextafter (expected, 1000.0f) || db == std::nextafter (expected, -1000.0f))
            << "peak " << peak << ": " << db << " for " << expected;
    }
    EXPECT_LE (neighbours, 2) << "of " << peaks.size();
}

TEST (PeakDb, KeepsTheFloorsAndTheExactPowersOfTwo)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double peak;
        float db;
    };
    const Case cases[] {
        { 0.0, -240.0f }, { 1.0e-12, -240.0f }, { 4.9e-324, -240.0f }, { -0.5, -240.0f }, { nan, -240.0f },
        { 1.0, 0.0f }, { 0.5, (float) -6.0205999132796239 }, { 16.0, (float) (4 * 6.0205999132796239) },
        { std::ldexp (1.0, -39), (float) (-39 * 6.0205999132796239) }, { inf, std::numeric_limits<float>::infinity() },
        { std::numeric_limits<double>::max(), libraryDb (std::numeric_limits<double>::max()) },
        { 1.0000001e-12, libraryDb (1.0000001e-12) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        EXPECT_EQ (tnmx::peakDb (c.peak), c.db);
    }
}

TEST (PeakDb, ManyPeaksAtOnceGiveEachPeaksBits)
{
    auto peaks = peaksToCheck();
    peaks.resize (4001);   // an odd count: the last one on its own
    for (const double special : { 0.0, 1.0e-12, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1.0 })
        peaks.insert (peaks.begin() + 7, special);
    std::vector<float> many (peaks.size());
    tnmx::peakDb (peaks.data(), many.data(), (int) peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const float one = tnmx::peakDb (peaks[i]);
        ASSERT_EQ (std::memcmp (&many[i], &one, sizeof (float)), 0) << "peak " << peaks[i];
    }
}

} // namespace

#include "engine/Panner3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using tnmx::Layout;

struct Gains
{
    float g[12] {};
    float operator[] (int c) const { return g[c]; }
};

Gains pan (Layout layout, double az, double el)
{
    tnmx::Panner3D p;
    p.prepare (layout);
    Gains out;
    p.computeGains (az, el, out.g);
    return out;
}

double power (const Gains& g)
{
    double p = 0;
    for (float v : g.g)
        p += (double) v * v;
    return p;
}

TEST (Panner3D, RingsPerLayout)
{
    struct Case
    {
        Layout layout;
        std::vector<int> ear, height;
        double heightElevation;
    };
    const Case cases[] {
        { Layout::Mono, { 0 }, {}, 45 },
        { Layout::Stereo, { 0, 1 }, {}, 45 },
        { Layout::Surround51, { 4, 0, 2, 1, 5 }, {}, 45 },
        { Layout::Surround71, { 6, 4, 0, 2, 1, 5, 7 }, {}, 45 },
        { Layout::Surround712, { 6, 4, 0, 2, 1, 5, 7 }, { 8, 9 }, 45 },
        { Layout::Surround714, { 6, 4, 0, 2, 1, 5, 7 }, { 10, 8, 9, 11 }, 45 },
        { (Layout) 8, {}, {}, 45 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.layout);
        tnmx::Panner3D p;
        p.prepare (c.layout);
        ASSERT_EQ (p.getNumEar(), (int) c.ear.size());
        ASSERT_EQ (p.getNumHeight(), (int) c.height.size());
        for (size_t i = 0; i < c.ear.size(); ++i)
            EXPECT_EQ (p.getEarRing()[i].channel, c.ear[i]);
        for (size_t i = 0; i < c.height.size(); ++i)
            EXPECT_EQ (p.getHeightRing()[i].channel, c.height[i]);
        EXPECT_EQ (p.getHeightElevation(), c.heightElevation);
    }
}

TEST (Panner3D, GainsForTypicalDirections)
{
    const float h = (float) std::sqrt (0.5);
    // Stereo at -30: L faces the source (d = 1), R at 60 degrees (d = 0.5, gain 0.5^4), then normalised.
    const float r = (float) (0.0625 / std::sqrt (1.0 + 0.0625 * 0.0625));
    const float l = (float) (1.0 / std::sqrt (1.0 + 0.0625 * 0.0625));

    struct Case
    {
        const char* what;
        Layout layout;
        double az, el;
        std::vector<std::pair<int, float>> expected; // all other channels 0
    };
    const Case cases[] {
        { "mono front", Layout::Mono, 0, 0, { { 0, 1.0f } } },
        { "mono behind and above", Layout::Mono, 170, 80, { { 0, 1.0f } } },
        { "stereo centre", Layout::Stereo, 0, 0, { { 0, h }, { 1, h } } },
        { "stereo at L", Layout::Stereo, -30, 0, { { 0, l }, { 1, r } } },
        { "stereo behind", Layout::Stereo, 150, 0, { { 0, 1.0f } } },
        { "stereo straight up", Layout::Stereo, 0, 90, { { 0, 1.0f } } },
        { "5.1 centre", Layout::Surround51, 0, 0, { { 2, 1.0f } } },
        { "5.1 behind closes the ring", Layout::Surround51, 180, 0, { { 4, h }, { 5, h } } },
        { "5.1 between R and Rs", Layout::Surround51, 70, 0, { { 1, h }, { 5, h } } },
        { "5.1 on Rs", Layout::Surround51, 110, 0, { { 5, 1.0f } } },
        { "7.1.2 above the front", Layout::Surround712, 0, 45, { { 8, h }, { 9, h } } },
        { "7.1.2 zenith", Layout::Surround712, 0, 90, { { 8, h }, { 9, h } } },
        { "7.1 rear centre", Layout::Surround71, 180, 0, { { 6, h }, { 7, h } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto g = pan (c.layout, c.az, c.el);
        float expected[12] {};
        for (auto [ch, v] : c.expected)
            expected[ch] = v;
        for (int ch = 0; ch < 12; ++ch)
            EXPECT_NEAR (g[ch], expected[ch], 1e-4f) << "channel " << ch;
    }
}

TEST (Panner3D, HeightLayerMixesWithTheEarPairAtConstantPower)
{
    // 7.1.4 at 45/22.5: ear pair R (30) / Rss (100) at t = 15/70, height Rtf alone, theta = pi/4.
    const auto g = pan (Layout::Surround714, 45, 22.5);
    const double t = 15.0 / 70.0 * M_PI / 2;
    const double ear = std::cos (M_PI / 4), top = std::sin (M_PI / 4);
    EXPECT_NEAR (g[1], std::cos (t) * ear, 1e-5);
    EXPECT_NEAR (g[5], std::sin (t) * ear, 1e-5);
    EXPECT_NEAR (g[9], top, 1e-5);
    for (int ch : { 0, 2, 3, 4, 6, 7, 8, 10, 11 })
        EXPECT_NEAR (g[ch], 0.0f, 1e-7f) << ch; // Ltf ends the pair that reaches Rtf: cos(pi/2)
}

TEST (Panner3D, EveryDirectionHasUnitPowerAndTheLfeStaysSilent)
{
    for (auto layout : { Layout::Mono, Layout::Stereo, Layout::Surround51, Layout::Surround71, Layout::Surround712, Layout::Surround714 })
        for (double az = -180; az <= 180; az += 7.5)
            for (double el = 0; el <= 90; el += 15)
            {
                SCOPED_TRACE (std::to_string ((int) layout) + " " + std::to_string (az) + "/" + std::to_string (el));
                const auto g = pan (layout, az, el);
                EXPECT_NEAR (power (g), 1.0, 1e-5);
                if (tnmx::channelCount (layout) >= 6)
                {
                    EXPECT_EQ (g[3], 0.0f);
                }
                for (int ch = tnmx::channelCount (layout); ch < 12; ++ch)
                    EXPECT_EQ (g[ch], 0.0f);
            }

    const auto none = pan ((Layout) 7, 0, 0);
    EXPECT_EQ (power (none), 0.0);
}

TEST (Panner3D, LoudestSpeakerIsTheNearestOne)
{
    // A physical check over the 7.1.4 ear ring: pointing at a speaker puts all of the ear energy there.
    for (int ch : { 0, 1, 2, 4, 5, 6, 7 })
    {
        const auto info = tnmx::describeChannel (Layout::Surround714, ch);
        const auto g = pan (Layout::Surround714, info.azimuthDeg, 0);
        EXPECT_NEAR (g[ch], 1.0f, 1e-6f) << ch;
    }
}

} // namespace

/*
 * Checks the loudspeaker gains that Panner3D computes for a direction, from hand-worked cases up
 * to a full comparison with a second implementation. Each call of pan prepares a new panner for a
 * layout and asks for one direction, so no state passes between directions. Layouts with more than
 * two ear-level loudspeakers pan between neighbours on a ring and blend in a height ring. Mono and
 * stereo instead weight each loudspeaker by how closely it faces the source. referencePan spells
 * out both laws, and the last test compares the two ways of searching a ring with each other.
 */
#include "engine/Angles.h"
#include "engine/Panner3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using tnmx::Layout;

struct Gains
{
    // Twelve is the channel count of the widest layout, 7.1.4. Starting from zero makes a channel
    // that computeGains leaves alone read as silent.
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
    // Rings list channel numbers in order of rising azimuth, not in bus order: 5.1 runs from
    // channel 4 at -110 degrees through 0, 2 and 1 to channel 5 at 110. Channel 3, the LFE, has no
    // direction and is in no ring. An unknown layout gives empty rings, and the height elevation
    // stays at 45 when there is no height layer.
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
        // The sizes are asserted first because the loops below index the rings by the expected
        // length.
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
    // Stereo behind, at 150, is 180 degrees from L and 120 from R. Neither faces the source, so
    // channel 0 takes everything, as it does straight up, where both are 90 degrees off. In 5.1,
    // 70 degrees is midway between 30 and 110, and 180 is midway along the 140 degree arc from 110
    // round to -110, so both share the power equally.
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
    // About 0.667 for R, 0.234 for Rss and 0.707 for Rtf; their squares add up to 1. The ear
    // pair's own power is 1 before the blend, which is why scaling by cos and sin of one angle
    // keeps the total.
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
                // From six channels up, index 3 is the LFE. It has to be exactly zero, since even
                // a tiny gain would send panned sound to it.
                if (tnmx::channelCount (layout) >= 6)
                {
                    EXPECT_EQ (g[3], 0.0f);
                }
                for (int ch = tnmx::channelCount (layout); ch < 12; ++ch)
                    EXPECT_EQ (g[ch], 0.0f);
            }

    // With no loudspeakers the power is zero, and normalising by it would give NaN. The comparison
    // with 0.0 fails on NaN, so this also checks that no such division takes place.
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

/** The panning laws written out plainly, with the library's trigonometry and
    fmod, as the reference for the panner's own arithmetic. */
Gains referencePan (Layout layout, double az, double el)
{
    const auto wrap = [] (double x)
    {
        auto y = std::fmod (x + 180.0, 360.0);
        // fmod keeps the sign of its first argument, so negative remainders are moved up a turn:
        // -190 gives -10, then 350, then 170. The result is -180 up to but not including 180.
        return (y < 0.0 ? y + 360.0 : y) - 180.0;
    };
    const auto bus = tnmx::busChannelsForLayout (layout);
    struct Speaker { int channel; double azimuth; };
    std::vector<Speaker> ear, height;
    double heightElevation = 45.0;
    for (int c = 0; c < bus.numChannels; ++c)
    {
        const auto& info = bus.info[(std::size_t) c];
        if (! info.directional)
            continue;
        if (info.elevationDeg <= 0.01f)
            ear.push_back ({ c, info.azimuthDeg });
        else
        {
            // The first height channel's elevation stands for the whole layer; the others add only
            // their azimuth.
            if (height.empty())
                heightElevation = info.elevationDeg;
            height.push_back ({ c, info.azimuthDeg });
        }
    }
    const auto byAzimuth = [] (const Speaker& a, const Speaker& b) { return a.azimuth < b.azimuth; };
    std::stable_sort (ear.begin(), ear.end(), byAzimuth);
    std::stable_sort (height.begin(), height.end(), byAzimuth);

    // Writes the gains of the one pair whose arc holds the azimuth, and leaves the other entries
    // of g alone. In 5.1 at 70 degrees the pair from 30 to 110 has span 80 and t = 40 / 80, so
    // both gains are cos (pi / 4).
    const auto ring = [&] (const std::vector<Speaker>& r, double* g)
    {
        const int n = (int) r.size();
        if (n == 1)
        {
            g[r[0].channel] = 1.0;
            return;
        }
        const double a = wrap (az);
        for (int p = 0; p < n; ++p)
        {
            const int q = (p + 1) % n;
            // The last loudspeaker pairs with the first, so 110 to -110 gives wrap (-220) = 140. A
            // step of 180 degrees comes out as -180, and t then falls in 0..1 only for offsets
            // that are zero or negative too.
            const double span = wrap (r[(std::size_t) q].azimuth - r[(std::size_t) p].azimuth);
            // Two loudspeakers at the same azimuth have no arc between them, and t would divide by
            // zero.
            if (std::abs (span) < 1.0e-9)
                continue;
            const double t = wrap (a - r[(std::size_t) p].azimuth) / span;
            // The slack keeps a direction right on a loudspeaker from slipping between two arcs
            // through rounding. Both arcs may then accept it; the first wins, and either gives
            // that loudspeaker a gain of 1. The clamp below removes the excess.
            if (t >= -1.0e-9 && t <= 1.000000001)
            {
                const double theta = std::clamp (t, 0.0, 1.0) * M_PI / 2.0;
                g[r[(std::size_t) p].channel] = std::cos (theta);
                g[r[(std::size_t) q].channel] = std::sin (theta);
                return;
            }
        }
    };

    double g[12] {};
    if (ear.size() > 2)
    {
        ring (ear, g);
        if (! height.empty())
        {
            double h[12] {};
            ring (height, h);
            // Elevation fades from the ear ring to the height ring over 0 to the height layer's
            // own elevation, and anything higher stays fully on the height ring: with 45 degree
            // heights, 22.5 gives pi / 4, and 45 and 90 both give pi / 2. The lower limit of 1
            // keeps the divisor off zero.
            const double theta = std::clamp (std::clamp (el, 0.0, 90.0) / std::max (heightElevation, 1.0), 0.0, 1.0) * M_PI / 2.0;
            for (int c = 0; c < 12; ++c)
                g[c] = g[c] * std::cos (theta) + h[c] * std::sin (theta);
        }
    }
    else
    {
        const double ra = az * M_PI / 180.0, re = el * M_PI / 180.0;
        double power = 0.0;
        for (int c = 0; c < bus.numChannels; ++c)
        {
            const auto& info = bus.info[(std::size_t) c];
            if (! info.directional)
                continue;
            const double va = info.azimuthDeg * M_PI / 180.0, ve = info.elevationDeg * M_PI / 180.0;
            // This is the dot product of two unit vectors, the cosine of the angle between source
            // and loudspeaker. It is 1 when they coincide and not positive from 90 degrees on,
            // where the loudspeaker stays silent. At 60 degrees it is 0.5, which gives a gain of
            // 0.0625 before normalising.
            const double d = std::cos (re) * std::sin (ra) * std::cos (ve) * std::sin (va)
                             + std::cos (re) * std::cos (ra) * std::cos (ve) * std::cos (va) + std::sin (re) * std::sin (ve);
            if (d > 0.0)
            {
                g[c] = d * d * d * d;
                power += g[c] * g[c];
            }
        }
        // When no loudspeaker faces the source, channel 0 takes the full signal. This also keeps
        // the division by the root of the power below from dividing by nearly zero.
        if (power < 1.0e-12)
            g[0] = 1.0;
    }
    double power = 0.0;
    for (double v : g)
        power += v * v;
    Gains out;
    for (int c = 0; c < 12; ++c)
        out.g[c] = (float) (g[c] / std::sqrt (power));
    return out;
}

// The panner's own arithmetic (spans worked out at prepare, the trigonometry
// from series, the wraps without library calls) gives the reference's gains
// to float rounding, in every direction of every layout.
TEST (Panner3D, GainsMatchTheReferenceLawsToFloatRounding)
{
    for (auto layout : { Layout::Mono, Layout::Stereo, Layout::Surround51, Layout::Surround71, Layout::Surround712, Layout::Surround714 })
    {
        SCOPED_TRACE (tnmx::layoutName (layout));
        // A sweep, and the edges of every pair: each loudspeaker's own
        // azimuth, a turn either way, and a hair to either side of them.
        std::vector<double> azimuths;
        // One and a half turns each way also checks azimuths that have to be wrapped first.
        for (double az = -540.0; az <= 540.0; az += 0.37)
            azimuths.push_back (az);
        const auto bus = tnmx::busChannelsForLayout (layout);
        for (int c = 0; c < bus.numChannels; ++c)
            for (double turn : { -360.0, 0.0, 360.0 })
                for (double hair : { 0.0, 1.0e-12, -1.0e-12, 1.0e-8, -1.0e-8, 1.0e-4, -1.0e-4 })
                    azimuths.push_back (bus.info[(std::size_t) c].azimuthDeg + turn + hair);
        for (double edge : { -180.0, 180.0, -180.0 + 1.0e-12, 180.0 - 1.0e-12 })
            azimuths.push_back (edge);

        double worst = 0.0;
        for (double az : azimuths)
            for (double el = -10.0; el <= 95.0; el += 2.9)
            {
                const auto g = pan (layout, az, el), expected = referencePan (layout, az, el);
                for (int c = 0; c < 12; ++c)
                    worst = std::max (worst, (double) std::abs (g[c] - expected[c]));
            }
        // The step between floats just below 1 is 2^-24, about 5.96e-8, so a gain may be off by
        // one such step at most.
        EXPECT_LE (worst, 6.0e-8);
    }
}

// The pair search that an ordered ring allows (by comparisons, and inside
// an arc that arc's pair alone) finds the very pair, with the very gains, of
// the search that tries every pair in turn: on the loudspeakers, a hair
// either side of them, and between.
TEST (Panner3D, TheOrderedPairSearchFindsTheFullSearchsPair)
{
    for (auto layout : { Layout::Surround51, Layout::Surround71, Layout::Surround714 })
    {
        SCOPED_TRACE (tnmx::layoutName (layout));
        tnmx::Panner3D p;
        p.prepare (layout);
        for (const bool top : { false, true })
        {
            const auto* ring = top ? p.getHeightRing() : p.getEarRing();
            const int n = top ? p.getNumHeight() : p.getNumEar();
            // 5.1 and 7.1 have no height ring, so their second pass ends here.
            if (n < 3)
                continue;
            std::vector<double> spans ((std::size_t) n), azimuths;
            // Entry k is the arc from loudspeaker k to the next one, and the last entry closes the
            // ring. In 5.1 they are 80, 30, 30, 80 and 140 degrees, a full turn together. ringPair
            // takes them next to the ring, so both arrays must keep the same order.
            for (int k = 0; k < n; ++k)
                spans[(std::size_t) k] = tnmx::wrap180 (ring[(k + 1) % n].azimuth - ring[k].azimuth);
            for (double az = -400.0; az <= 400.0; az += 0.113)
                azimuths.push_back (az);
            for (int k = 0; k < n; ++k)
                for (double hair : { 0.0, 1.0e-12, -1.0e-12, 1.0e-9, -1.0e-9, 1.0e-7, -1.0e-7, 1.0e-6, -1.0e-6, 2.0e-6, -2.0e-6 })
                    azimuths.push_back (ring[k].azimuth + hair);
            for (double az : azimuths)
            {
                // The flag is the only difference between the two calls: true uses the ordering of
                // the ring, false tries the pairs in turn.
                const auto fast = tnmx::Panner3D::ringPair (ring, spans.data(), n, true, az);
                const auto full = tnmx::Panner3D::ringPair (ring, spans.data(), n, false, az);
                ASSERT_EQ (fast.count, full.count) << az;
                for (int k = 0; k < full.count; ++k)
                {
                    ASSERT_EQ (fast.channel[k], full.channel[k]) << az;
                    // Gains are compared exactly. Near a loudspeaker two neighbouring arcs can
                    // give almost the same gains, so a tolerance could hide that the other arc was
                    // chosen.
                    ASSERT_EQ (fast.gain[k], full.gain[k]) << az;
                }
            }
        }
    }
}

} // namespace

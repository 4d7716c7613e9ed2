// The snapshot's conversions and clamps, from raw host-side values.

#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using tnmx::RawParameters;

/** Raw values equal to the parameter defaults, as a fresh instance holds them. */
RawParameters defaultRaw()
{
    // Slots not set here keep what RawParameters itself starts with. The link test below relies on
    // that: it expects a gain of 0 on the channels it leaves alone.
    RawParameters r;
    r.global[RawParameters::mode] = 0;
    r.global[RawParameters::lfeBypass] = 1;
    r.global[RawParameters::roomSize] = 12;
    r.global[RawParameters::motionSpeed] = 0.08f;
    r.global[RawParameters::bpm] = 120;
    r.global[RawParameters::dryWet] = 100;
    // In percent. The "air 40 -> 0.4" case has an empty setter and reads this value, so changing
    // it breaks that case.
    r.global[RawParameters::airAmount] = 40;
    r.global[RawParameters::lowCut] = 20;
    r.global[RawParameters::highCut] = 20000;
    // Inside the 1 to 100 range that the two particleCount cases pin down, so a plain default is
    // not clamped.
    r.particles[RawParameters::particleCount] = 32;
    return r;
}

// Table-driven: a case changes one or two raw slots of a fresh default set, converts the whole set
// and looks at the fields that should follow. A new conversion rule needs just one more row.
TEST (EngineParameters, ConversionsAndClamps)
{
    // Plain function pointers are enough because the lambdas in the table capture nothing, so a
    // row has no state that could leak into another.
    struct Case
    {
        const char* what;
        void (*set) (RawParameters&);
        bool (*check) (const tnmx::EngineParameters&);
    };
    // Choices are cut towards zero, not rounded: a distribution of 0.7 gives 0 and a mode of 2.9
    // gives 2. Most small choices are also clamped, but tap routing and channel division may leave
    // here out of range (40 and 9 pass). Percentages are divided by 100 and compared within 1e-7,
    // as 0.35 has no exact binary form. A switch is on strictly above 0.5. The 1e30 row matters
    // because casting a float beyond the range of int is undefined behaviour, so the value has to
    // be bounded before the cast.
    const Case cases[] {
        { "particleCount 0 -> 1", [] (RawParameters& r) { r.particles[RawParameters::particleCount] = 0; },
          [] (const tnmx::EngineParameters& p) { return p.particles.count == 1; } },
        { "particleCount 150 -> 100", [] (RawParameters& r) { r.particles[RawParameters::particleCount] = 150; },
          [] (const tnmx::EngineParameters& p) { return p.particles.count == 100; } },
        { "mode 2.9 -> 2", [] (RawParameters& r) { r.global[RawParameters::mode] = 2.9f; },
          [] (const tnmx::EngineParameters& p) { return p.mode == 2; } },
        { "mode 7 -> 2", [] (RawParameters& r) { r.global[RawParameters::mode] = 7; },
          [] (const tnmx::EngineParameters& p) { return p.mode == 2; } },
        { "motionType -1 -> 0", [] (RawParameters& r) { r.global[RawParameters::motionType] = -1; },
          [] (const tnmx::EngineParameters& p) { return p.motionType == 0; } },
        { "motionType 5.5 -> 5", [] (RawParameters& r) { r.global[RawParameters::motionType] = 5.5f; },
          [] (const tnmx::EngineParameters& p) { return p.motionType == 5; } },
        { "distribution 0.7 -> Linear", [] (RawParameters& r) { r.particles[RawParameters::particleDistribution] = 0.7f; },
          [] (const tnmx::EngineParameters& p) { return p.particles.distribution == 0; } },
        { "distribution 1.0 -> Gaussian", [] (RawParameters& r) { r.particles[RawParameters::particleDistribution] = 1.0f; },
          [] (const tnmx::EngineParameters& p) { return p.particles.distribution == 1; } },
        { "pattern 9 -> 3", [] (RawParameters& r) { r.particles[RawParameters::particlePattern] = 9; },
          [] (const tnmx::EngineParameters& p) { return p.particles.pattern == 3; } },
        { "tap3Routing 15.9 -> 15", [] (RawParameters& r) { r.taps[2][tnmx::tapRouting] = 15.9f; },
          [] (const tnmx::EngineParameters& p) { return p.taps[2].routing == 15; } },
        { "tap3Routing 40 passes to the engine", [] (RawParameters& r) { r.taps[2][tnmx::tapRouting] = 40; },
          [] (const tnmx::EngineParameters& p) { return p.taps[2].routing == 40; } },
        { "ch2Division 9 passes to the engine", [] (RawParameters& r) { r.channels[1][tnmx::chDivision] = 9; },
          [] (const tnmx::EngineParameters& p) { return p.channels[1].division == 9; } },
        { "timing 3 -> 2", [] (RawParameters& r) { r.channels[0][tnmx::chTiming] = 3; },
          [] (const tnmx::EngineParameters& p) { return p.channels[0].timing == 2; } },
        { "feedback 35 -> 0.35", [] (RawParameters& r) { r.channels[5][tnmx::chFeedback] = 35; },
          [] (const tnmx::EngineParameters& p) { return std::abs (p.channels[5].feedback - 0.35) < 1e-7; } },
        { "air 40 -> 0.4", [] (RawParameters&) {},
          [] (const tnmx::EngineParameters& p) { return std::abs (p.airAmount - 0.4) < 1e-7; } },
        { "tap distance 100 -> 1", [] (RawParameters& r) { r.taps[15][tnmx::tapDistance] = 100; },
          [] (const tnmx::EngineParameters& p) { return p.taps[15].distance == 1.0; } },
        { "particle timeDiv 35 -> 0.35", [] (RawParameters& r) { r.particles[RawParameters::particleTimeDiv] = 35; },
          [] (const tnmx::EngineParameters& p) { return std::abs (p.particles.timeDiv - 0.35) < 1e-7; } },
        { "switch at 0.5 is off", [] (RawParameters& r) { r.global[RawParameters::kill] = 0.5f; },
          [] (const tnmx::EngineParameters& p) { return ! p.kill; } },
        { "switch at 0.51 is on", [] (RawParameters& r) { r.global[RawParameters::kill] = 0.51f; },
          [] (const tnmx::EngineParameters& p) { return p.kill; } },
        { "times and levels pass as they are", [] (RawParameters& r) { r.channels[0][tnmx::chTime] = 7000; r.taps[0][tnmx::tapGain] = -150; },
          [] (const tnmx::EngineParameters& p) { return p.channels[0].time == 7000 && p.taps[0].gain == -150; } },
        { "huge choice values do not overflow", [] (RawParameters& r) { r.taps[0][tnmx::tapDivision] = 1e30f; r.global[RawParameters::mode] = -1e30f; },
          [] (const tnmx::EngineParameters& p) { return p.taps[0].division > 0 && p.mode == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each row, so one row's change cannot mask or cause a failure in the next.
        auto raw = defaultRaw();
        c.set (raw);
        // EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
        EXPECT_TRUE (c.check (tnmx::toEngineParameters (raw)));
    }
}

// Non-finite input must fall back to the field's default instead of being clamped: an infinite
// channel time has to give the default time, not the longest one. The three kinds are spread over
// the groups, with NaN in the globals and particles, +inf in the channels and -inf in the taps.
TEST (EngineParameters, NonFiniteValuesNeverReachTheEngine)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // No need for defaultRaw() here, since the four groups are overwritten completely below.
    RawParameters raw;
    raw.global.fill (nan);
    for (auto& c : raw.channels)
        c.fill (inf);
    for (auto& t : raw.taps)
        t.fill (-inf);
    raw.particles.fill (nan);

    const auto p = tnmx::toEngineParameters (raw);
    // A default-constructed snapshot serves as the expected result, so the test follows along when
    // a default changes.
    const tnmx::EngineParameters d;

    // Exact comparison is right here, as a fallback involves no arithmetic. A NaN that got through
    // would also fail, because NaN equals nothing, itself included.
    EXPECT_EQ (p.mode, d.mode);
    EXPECT_EQ (p.lfeBypass, d.lfeBypass);
    EXPECT_EQ (p.roomSize, d.roomSize);
    EXPECT_EQ (p.bpm, d.bpm);
    EXPECT_EQ (p.dryWet, d.dryWet);
    EXPECT_EQ (p.outputGain, d.outputGain);
    EXPECT_EQ (p.airAmount, d.airAmount);
    EXPECT_EQ (p.highCut, d.highCut);
    // Channels are compared with the first default channel, which holds as long as the defaults
    // for these fields are the same on each channel. Giving one channel its own default means
    // indexing d here. The same goes for the taps below.
    for (const auto& ch : p.channels)
    {
        EXPECT_EQ (ch.time, d.channels[0].time);
        EXPECT_EQ (ch.feedback, d.channels[0].feedback);
        EXPECT_EQ (ch.active, d.channels[0].active);
        EXPECT_EQ (ch.division, d.channels[0].division);
    }
    for (const auto& t : p.taps)
    {
        EXPECT_EQ (t.gain, d.taps[0].gain);
        EXPECT_EQ (t.azimuth, d.taps[0].azimuth);
        EXPECT_EQ (t.on, d.taps[0].on);
    }
    EXPECT_EQ (p.particles.count, d.particles.count);
    EXPECT_EQ (p.particles.distribution, d.particles.distribution);
    EXPECT_EQ (p.particles.time, d.particles.time);
    EXPECT_EQ (p.particles.panDiv, d.particles.panDiv);
}

// Linking overwrites the other channels' times in the snapshot itself and leaves their gains as
// they were.
TEST (EngineParameters, LinkAllCopiesOnlyChannelOnesTime)
{
    auto p = tnmx::toEngineParameters (defaultRaw());
    p.channels[0].time = 800;
    p.channels[0].gain = 6;
    // A time of 0 on a linked channel is no exception: it must become 800 like the rest.
    p.channels[3].time = 0;
    tnmx::applyLinkAll (p);
    for (size_t c = 0; c < p.channels.size(); ++c)
    {
        EXPECT_EQ (p.channels[c].time, 800);
        // Channel 1 keeps its 6, while the others must still show the 0 that came from the raw
        // defaults.
        EXPECT_EQ (p.channels[c].gain, c == 0 ? 6 : 0);
    }
}

} // namespace

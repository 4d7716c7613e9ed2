// Factory presets applied through the host path: "preset" set as a host would,
// the asynchronous update delivered, and every change the host sees compared
// with the preset tables, written out here independently of the records.

#include "support/HostSession.h"

#include "Parameters.h"
#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnmx::test;

// One expected parameter change: the id as the host knows it and the plain value. The test
// converts it to 0..1 through the parameter's own range before comparing.
struct Setting
{
    std::string id;
    float value;
};

// A plain aggregate, so the tables can write a tap as bare numbers: { 240, -45, 30 } is time 240,
// azimuth -45, elevation 30. Reordering the fields would silently change every table.
struct Tap
{
    float time, azimuth, elevation;
};

// One row per preset, in preset index order. The mode decides which of the later fields
// settingsOf() reads: 0 takes the channel fields, 1 the taps, 2 the particles. The rest stay empty
// or zero in the rows.
struct PresetTable
{
    const char* name;
    int mode;
    float dryWet, air, lowCut, highCut;
    int motionType;
    float motionSpeed;
    // Eleven values, because channel 4 is the LFE and gets a fixed time of 0 in settingsOf().
    // Index 3 is therefore channel 5.
    std::vector<float> channelTimes; // channels 1-3 and 5-12
    float channelFeedback;
    std::vector<Tap> taps;
    float tapFeedback;
    std::vector<float> particles; // count, pattern, distribution, time, gain, feedback, timeDiv, gainDiv, panDiv, distance
};

std::vector<PresetTable> presetTables()
{
    std::vector<Tap> slapWall;
    // Twelve taps 30 degrees apart, odd ones early and raised, even ones late and level: tap 1 is
    // 60 at azimuth -165 and elevation 45, tap 2 is 120 at -135 and 0, tap 12 is 120 at 165 and 0.
    for (int t = 1; t <= 12; ++t)
        slapWall.push_back ({ t % 2 == 1 ? 60.0f : 120.0f, -165.0f + 30.0f * (float) (t - 1), t % 2 == 1 ? 45.0f : 0.0f });

    return {
        { "Wide Stereo Echo", 0, 100, 40, 20, 20000, 0, 0.08f, { 375, 400, 425, 475, 500, 525, 550, 575, 600, 625, 650 }, 35, {}, 0, {} },
        { "ATMOS Tap Cloud", 1, 45, 50, 20, 16000, 0, 0.08f, {}, 0,
          { { 180, 0, 45 }, { 240, -45, 30 }, { 300, 45, 30 }, { 360, -135, 45 }, { 420, 135, 45 }, { 480, -90, 20 }, { 540, 90, 20 }, { 620, 180, 10 } }, 25, {} },
        { "Particle Halo", 2, 50, 45, 20, 20000, 0, 0.08f, {}, 0, {}, 0, { 48, 0, 0, 400, -6, 30, 40, 8, 90, 50 } },
        { "Rotating Cathedral", 1, 50, 75, 40, 8000, 1, 0.05f, {}, 0,
          { { 900, -45, 45 }, { 1200, 45, 45 }, { 1500, -135, 45 }, { 1800, 135, 45 } }, 40, {} },
        { "Up-Down Bounce", 1, 45, 30, 20, 20000, 4, 0.35f, {}, 0, { { 220, -30, 20 }, { 330, 30, 20 }, { 440, 0, 60 } }, 30, {} },
        { "Distant Rain", 2, 55, 90, 60, 6000, 0, 0.08f, {}, 0, {}, 0, { 96, 3, 1, 700, -6, 45, 60, 12, 140, 90 } },
        { "Tight Doubler", 0, 45, 10, 20, 18000, 0, 0.08f, { 25, 40, 25, 25, 40, 25, 40, 25, 40, 25, 40 }, 0, {}, 0, {} },
        { "Sub Drone Delay", 0, 60, 60, 40, 2000, 0, 0.08f, std::vector<float> (11, 1000.0f), 60, {}, 0, {} },
        { "Quad Orbit", 1, 50, 50, 20, 20000, 2, 0.12f, {}, 0, { { 500, 0, 0 }, { 500, 90, 0 }, { 500, 180, 0 }, { 500, -90, 0 } }, 35, {} },
        { "7.1.4 Slap Wall", 1, 35, 25, 20, 18000, 0, 0.08f, {}, 0, slapWall, 10, {} },
    };
}

/** The settings a preset makes, in the order it makes them. */
std::vector<Setting> settingsOf (const PresetTable& t)
{
    // These eight come first whatever the mode, with tempo sync off in every preset. The order
    // matters, since the recorded changes are compared position by position.
    std::vector<Setting> s { { "mode", (float) t.mode }, { "dryWet", t.dryWet }, { "airAmount", t.air },
                             { "lowCut", t.lowCut }, { "highCut", t.highCut }, { "motionType", (float) t.motionType },
                             { "motionSpeed", t.motionSpeed }, { "tempoSync", 0 } };
    if (t.mode == 0)
    {
        // k walks the eleven stored times and advances only for channels that are not the LFE,
        // because the conditional leaves k++ unevaluated on channel 4. Channel 3 reads index 2 and
        // channel 5 reads index 3.
        for (int c = 1, k = 0; c <= 12; ++c)
        {
            const auto ch = "ch" + std::to_string (c);
            const bool lfe = c == 4;
            s.push_back ({ ch + "Time", lfe ? 0.0f : t.channelTimes[(size_t) k++] });
            s.push_back ({ ch + "Gain", lfe ? -100.0f : -3.0f });
            s.push_back ({ ch + "Feedback", lfe ? 0.0f : t.channelFeedback });
            s.push_back ({ ch + "Active", 1 });
        }
    }
    else if (t.mode == 1)
    {
        // All sixteen taps are visited, not just those in the table, so that taps left on by an
        // earlier preset are switched off.
        for (int n = 1; n <= 16; ++n)
        {
            const auto tap = "tap" + std::to_string (n);
            const bool on = n <= (int) t.taps.size();
            s.push_back ({ tap + "On", on ? 1.0f : 0.0f });
            // An unused tap yields its "On" setting alone. Its time, gain and position are not
            // expected to change, which FewerTapsSwitchTheRestOffButKeepTheirValues checks from
            // the other side.
            if (! on)
                continue;
            const auto& v = t.taps[(size_t) n - 1];
            s.push_back ({ tap + "Routing", 0 });
            s.push_back ({ tap + "Time", v.time });
            s.push_back ({ tap + "Gain", -6 });
            s.push_back ({ tap + "Feedback", t.tapFeedback });
            s.push_back ({ tap + "Azimuth", v.azimuth });
            s.push_back ({ tap + "Elevation", v.elevation });
            s.push_back ({ tap + "Distance", 20 });
        }
    }
    else
    {
        // The ids must stay in the order of the numbers in PresetTable::particles, as the two are
        // paired by index: for "Particle Halo" the first, 48, goes to "particleCount" and the
        // fourth, 400, to "particleTime".
        const char* ids[] { "particleCount", "particlePattern", "particleDistribution", "particleTime", "particleGain",
                            "particleFeedback", "particleTimeDiv", "particleGainDiv", "particlePanDiv", "particleDistance" };
        for (size_t i = 0; i < 10; ++i)
            s.push_back ({ ids[i], t.particles[i] });
    }
    return s;
}

TEST (FactoryPresets, EachPresetSetsExactlyItsParametersInOrderAndNothingElse)
{
    const auto tables = presetTables();
    ASSERT_EQ (tables.size(), (size_t) tnmx::kNumFactoryPresets);

    for (int index = 0; index < tnmx::kNumFactoryPresets; ++index)
    {
        const auto& table = tables[(size_t) index];
        SCOPED_TRACE (table.name);
        EXPECT_STREQ (tnmx::factoryPreset (index).name, table.name);

        TavrinMorvexProcessor processor;
        // Taken before the preset is chosen, as the reference for the parameters that must not
        // move.
        const auto before = normalisedValues (processor);
        HostRecorder host (processor);

        choosePreset (processor, index);

        // The host sees the choice, then one change per setting whose value really changes.
        std::vector<HostRecorder::Change> expected;
        // Expected unconditionally, for index 0 as well, and ahead of the settings because the
        // choice is what triggers them.
        expected.push_back ({ "preset", parameter (processor, "preset").convertTo0to1 ((float) index) });
        for (const auto& s : settingsOf (table))
        {
            auto& param = parameter (processor, s.id);
            const auto normalised = param.convertTo0to1 (s.value);
            // The processor is new for each preset, so its parameters stand at their defaults and
            // a setting equal to the default should send nothing. The small tolerance keeps float
            // rounding in the conversion from counting as a change.
            if (std::abs (normalised - param.getDefaultValue()) > 0.000001f)
                expected.push_back ({ s.id, normalised });
        }

        // Fatal on a mismatch, because the loop below indexes both lists up to the expected size.
        ASSERT_EQ (host.changes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (host.changes[i].id, expected[i].id) << "change " << i;
            EXPECT_NEAR (host.changes[i].normalised, expected[i].normalised, 1.0e-6f) << expected[i].id;
        }
        EXPECT_EQ (host.gestureBegins, 0) << "a preset sends no gestures";

        // Every parameter the preset does not set keeps its value.
        const auto after = normalisedValues (processor);
        for (size_t i = 0; i < after.size(); ++i)
        {
            const auto id = HostRecorder::idOf (processor, (int) i);
            // The lookup uses the expected changes rather than all settings, so a setting that
            // equals its default is also held to exact equality with its earlier value.
            const bool set = id == "preset" || std::any_of (expected.begin(), expected.end(), [&] (const auto& e) { return e.id == id; });
            if (! set)
            {
                EXPECT_EQ (after[i], before[i]) << id;
            }
        }

        // The preset holds against its own values: the tracker leaves the name in place.
        tick (processor);
        tick (processor);
        EXPECT_EQ (presetIndex (processor), index);
    }
}

TEST (FactoryPresets, WideStereoEchoOnAFreshInstanceChangesNothing)
{
    TavrinMorvexProcessor processor;
    HostRecorder host (processor);
    // Applied directly, not by way of "preset", so not even that parameter changes. The list is
    // empty only while every setting of preset 0 matches the parameter defaults.
    processor.applyFactoryPreset (0);
    EXPECT_TRUE (host.changes.empty());
}

TEST (FactoryPresets, OutOfRangeIndexesGiveTheCustomBlankAndApplyNothing)
{
    // The first index past the ten records, which is also the menu's "Custom" entry, then one
    // below the range and one far above it.
    for (int index : { 10, -1, 1000 })
    {
        SCOPED_TRACE (index);
        const auto& p = tnmx::factoryPreset (index);
        EXPECT_STREQ (p.name, "Custom");
        EXPECT_EQ (p.mode, 0);
        EXPECT_FLOAT_EQ (p.dryWet, 35.0f);
        EXPECT_FLOAT_EQ (p.channelTimes[1], 325.0f);
        // The arrays count from zero, so index 3 is channel 4, the LFE, with no delay time.
        EXPECT_FLOAT_EQ (p.channelTimes[3], 0.0f);
        EXPECT_FLOAT_EQ (p.tapTimes[15], 2125.0f);
        EXPECT_EQ (p.tapCount, 0);

        TavrinMorvexProcessor processor;
        HostRecorder host (processor);
        processor.applyFactoryPreset (index);
        EXPECT_TRUE (host.changes.empty());
    }
}

TEST (FactoryPresets, FewerTapsSwitchTheRestOffButKeepTheirValues)
{
    TavrinMorvexProcessor processor;
    // The order is essential: the twelve-tap preset must run first to leave values in taps 9 to
    // 12, which the eight-tap preset then only switches off.
    choosePreset (processor, 9); // "7.1.4 Slap Wall", twelve taps
    choosePreset (processor, 1); // "ATMOS Tap Cloud", eight taps

    EXPECT_LT (processor.rawValue ("tap9On"), 0.5f);
    EXPECT_LT (processor.rawValue ("tap12On"), 0.5f);
    // What the slap wall gave them: tap 9 is odd, hence 60; tap 12 is even, hence 120, at -165 +
    // 30 * 11 = 165 degrees; tap 11 is odd, hence elevation 45.
    EXPECT_NEAR (processor.rawValue ("tap9Time"), 60.0f, 0.05f);
    EXPECT_NEAR (processor.rawValue ("tap12Azimuth"), 165.0f, 0.01f);
    EXPECT_NEAR (processor.rawValue ("tap12Time"), 120.0f, 0.05f);
    EXPECT_NEAR (processor.rawValue ("tap11Elevation"), 45.0f, 0.01f);
}

TEST (FactoryPresets, MenuListsTheRecordNamesThenCustom)
{
    const auto choices = tnmx::presetChoices();
    ASSERT_EQ (choices.size(), tnmx::kNumFactoryPresets + 1);
    // A menu position must equal the record's index, as the other tests use one number for both.
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
        EXPECT_EQ (choices[i], juce::String (tnmx::presets()[(size_t) i].name));
    EXPECT_EQ (choices[10], "Custom");
}

} // namespace

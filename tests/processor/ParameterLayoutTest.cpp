// The parameter model as hosts see it: order, ids, names, kinds, ranges,
// skews, defaults, groups, text forms and the unit parser.

#include "Parameters.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Names the JUCE parameter class a table row must turn out to be. The order test switches on it to
// choose its dynamic_cast, and only Float rows also have their interval, skew, symmetric flag and
// label compared, so what the other kinds hold in those fields is never checked.
enum class Kind { Float, Choice, Bool, Int };

// One row of the expected table, in plain units rather than the host's 0 to 1. The defaults
// describe a linear 0 to 1 parameter outside any group, so each builder below sets only what
// differs. An empty groupId is itself an expectation: the parameter must then have no owning
// group.
struct Expected
{
    juce::String id, name;
    Kind kind = Kind::Float;
    float start = 0, end = 1, interval = 0, skew = 1;
    float defaultValue = 0;     ///< plain value (choice index, 0/1 for bools)
    juce::String label;
    // Compared for Choice rows only; the other kinds leave it at 0.
    int numChoices = 0;
    juce::String groupId, groupName;
};

// Common start of the builders: fills in what every kind has and leaves the range at 0 to 1 with
// skew 1.
Expected make (const char* id, const char* name, Kind kind)
{
    Expected e;
    e.id = id;
    e.name = name;
    e.kind = kind;
    return e;
}
Expected flt (const char* id, const char* name, float start, float end, float interval, float skew, float def, const char* label)
{
    auto e = make (id, name, Kind::Float);
    e.start = start;
    e.end = end;
    e.interval = interval;
    e.skew = skew;
    e.defaultValue = def;
    e.label = label;
    return e;
}
// A choice's plain value is its index, so the range ends one below the number of entries: 11
// presets give 0 to 10, and def is an index into the list.
Expected choice (const char* id, const char* name, int numChoices, int def)
{
    auto e = make (id, name, Kind::Choice);
    e.end = (float) numChoices - 1;
    e.interval = 1;
    e.numChoices = numChoices;
    e.defaultValue = (float) def;
    return e;
}
// Keeps the 0 to 1 range from Expected; only the two end values occur, so the default becomes 0 or
// 1.
Expected boolean (const char* id, const char* name, bool def)
{
    auto e = make (id, name, Kind::Bool);
    e.interval = 1;
    e.defaultValue = def ? 1.0f : 0.0f;
    return e;
}

// The skews that put each control's chosen centre at mid travel, to single precision.
constexpr float kTimeSkew = 0.2744345f;
// A skew follows from log 0.5 / log ((centre - start) / (end - start)). Low Cut with its centre at
// 120 Hz has (120 - 20) / 980 = 0.102, which gives about 0.3037.
constexpr float kLowCutSkew = 0.3036946f;
// Centre 6000 Hz: 5000 / 19000 = 0.263, which gives about 0.519.
constexpr float kHighCutSkew = 0.5192110f;
// Centre 0.2 Hz: 0.19 / 3.99 = 0.0476, which gives about 0.2277.
constexpr float kSpeedSkew = 0.2276702f;

// Builds the whole table in host order, which the order test matches index by index: 19 global
// rows, 12 channels of 6, 16 taps of 10, then 12 particle rows, 263 in all. Moving a row here
// means claiming that the host's parameter index moved too.
std::vector<Expected> expectedParameters()
{
    std::vector<Expected> e {
        choice ("preset", "Preset", 11, 0),
        choice ("mode", "Mode", 3, 0),
        boolean ("bypass", "Global Bypass", false),
        boolean ("kill", "Kill Wet", false),
        flt ("dryWet", "Dry / Wet", 0, 100, 0.1f, 1, 100, "%"),
        flt ("outputGain", "Output Gain", -24, 12, 0.1f, 1, 0, "dB"),
        flt ("airAmount", "Air Simulation", 0, 100, 0.1f, 1, 40, "%"),
        flt ("lowCut", "Low Cut", 20, 1000, 1, kLowCutSkew, 20, "Hz"),
        flt ("highCut", "High Cut", 1000, 20000, 1, kHighCutSkew, 20000, "Hz"),
        choice ("motionType", "Motion", 6, 0),
        flt ("motionSpeed", "Motion Speed", 0.01f, 4, 0.01f, kSpeedSkew, 0.08f, "Hz"),
        boolean ("tempoSync", "Tempo Sync", false),
        flt ("bpm", "BPM", 40, 300, 0.1f, 1, 120, "BPM"),
        flt ("swing", "Swing", 0, 100, 0.1f, 1, 0, "%"),
        boolean ("lfeBypass", "LFE Bypass", true),
        boolean ("linkAll", "Link All Channels", false),
        boolean ("dopplerFree", "Doppler-Free Motion", false),
        boolean ("wallSnap", "Wall Snap", false),
        flt ("roomSize", "Room Size", 3, 40, 0.1f, 1, 12, "m"),
    };

    // The defaults rise by 25 ms per channel from 375, except that channel 4 has 0 in place of the
    // 450 its position would give.
    const float channelTimes[] { 375, 400, 425, 0, 475, 500, 525, 550, 575, 600, 625, 650 };
    for (int n = 1; n <= 12; ++n)
    {
        const auto ch = "ch" + juce::String (n);
        const auto name = "CH" + juce::String (n) + " ";
        // Channel 4 starts out silent: time 0, gain at the -100 dB floor and no feedback, where
        // the others get -3 dB and 35 %. It is nevertheless active like the rest.
        const bool lfe = n == 4;
        // Ids and names stay empty here because they depend on the channel number; the loop below
        // fills them in from words, so the two lists must keep the same length and order.
        std::vector<Expected> group {
            flt ("", "", 0, 5000, 0.1f, kTimeSkew, channelTimes[n - 1], "ms"),
            flt ("", "", -100, 12, 0.1f, 1, lfe ? -100.0f : -3.0f, "dB"),
            flt ("", "", 0, 95, 0.1f, 1, lfe ? 0.0f : 35.0f, "%"),
            choice ("", "", 7, 2),
            choice ("", "", 3, 0),
            boolean ("", "", true),
        };
        const char* words[] { "Time", "Gain", "Feedback", "Division", "Timing", "Active" };
        for (size_t f = 0; f < group.size(); ++f)
        {
            // For n = 7 and f = 4 this gives the id "ch7Timing", the name "CH7 Timing" and the
            // group "channel7" shown as "CH7".
            group[f].id = ch + words[f];
            group[f].name = name + words[f];
            group[f].groupId = "channel" + juce::String (n);
            group[f].groupName = "CH" + juce::String (n);
            e.push_back (group[f]);
        }
    }

    // Holds four entries for sixteen taps, so it may only be indexed where first4 is true; the
    // conditional below evaluates the lookup for those taps alone.
    const float tapAzimuths[] { -45, 45, -135, -45 };
    for (int n = 1; n <= 16; ++n)
    {
        // The first four taps are on by default, at 250, 375, 500 and 625 ms and raised to 45
        // degrees. Taps 5 to 16 are off, at 500 ms, straight ahead and level.
        const bool first4 = n <= 4;
        std::vector<Expected> group {
            boolean ("", "", first4),
            choice ("", "", 16, 0),
            flt ("", "", 0, 5000, 0.1f, kTimeSkew, first4 ? 250.0f + 125.0f * (float) (n - 1) : 500.0f, "ms"),
            choice ("", "", 7, 2),
            choice ("", "", 3, 0),
            flt ("", "", -100, 12, 0.1f, 1, -6, "dB"),
            flt ("", "", 0, 95, 0.1f, 1, 20, "%"),
            flt ("", "", -180, 180, 0.5f, 1, first4 ? tapAzimuths[n - 1] : 0.0f, "deg"),
            flt ("", "", 0, 90, 0.5f, 1, first4 ? 45.0f : 0.0f, "deg"),
            flt ("", "", 0, 100, 0.1f, 1, 20, "%"),
        };
        // Paired by position with the rows above, as for the channels.
        const char* words[] { "On", "Routing", "Time", "Division", "Timing", "Gain", "Feedback", "Azimuth", "Elevation", "Distance" };
        for (size_t f = 0; f < group.size(); ++f)
        {
            // The id has no space and the name has one: "tap3Routing" against "Tap3 Routing".
            group[f].id = "tap" + juce::String (n) + words[f];
            group[f].name = "Tap" + juce::String (n) + " " + words[f];
            group[f].groupId = "tap" + juce::String (n);
            group[f].groupName = "Tap" + juce::String (n);
            e.push_back (group[f]);
        }
    }

    // The only integer parameter, so it is filled in by hand instead of through a builder. Its
    // interval stays 0, which is not compared for this kind.
    auto count = make ("particleCount", "Particle Count", Kind::Int);
    count.start = 1;
    count.end = 100;
    count.defaultValue = 32;
    // These rows get no group, like the global ones at the head of the table, so the order test
    // expects them directly under the root of the parameter tree.
    const std::vector<Expected> particles {
        count,
        choice ("particlePattern", "Particle Pattern", 4, 0),
        choice ("particleDistribution", "Particle Distribution", 2, 0),
        flt ("particleTime", "Particle Time", 0, 5000, 0.1f, kTimeSkew, 320, "ms"),
        flt ("particleGain", "Particle Gain", -100, 12, 0.1f, 1, -6, "dB"),
        flt ("particleFeedback", "Particle Feedback", 0, 95, 0.1f, 1, 0, "%"),
        flt ("particleTimeDiv", "Time Divergence", 0, 100, 0.1f, 1, 35, "%"),
        flt ("particleGainDiv", "Gain Divergence", 0, 24, 0.1f, 1, 6, "dB"),
        flt ("particlePanDiv", "Pan Divergence", 0, 180, 0.5f, 1, 60, "deg"),
        flt ("particleDistance", "Distance Attenuation", 0, 100, 0.1f, 1, 50, "%"),
        flt ("particleAzimuth", "Field Azimuth", -180, 180, 0.5f, 1, 0, "deg"),
        flt ("particleElevation", "Field Elevation", 0, 90, 0.5f, 1, 0, "deg"),
    };
    e.insert (e.end(), particles.begin(), particles.end());
    return e;
}

// GoogleTest builds a new fixture for each test, so every test starts from a processor with
// default values. The helpers translate between plain values and the normalised ones the JUCE
// parameter calls work in.
class ParameterLayout : public ::testing::Test
{
protected:
    TavrinMorvexProcessor processor;

    // Throws on an unknown id because an ASSERT macro cannot be used in a function that returns a
    // value. The exception fails the test with the id in its message, where a null reference would
    // crash.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("missing " + id).toStdString());
        return *p;
    }

    // Goes from plain to normalised and then to text, the way a host asks for a display string.
    juce::String textOf (const juce::String& id, float plain)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plain), 0);
    }

    // The reverse path: the parameter's own parser yields a normalised value, which is turned back
    // into plain units. Results are therefore confined to the parameter's range, unlike those of
    // parseUnitText.
    float plainFromText (const juce::String& id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

TEST_F (ParameterLayout, EveryParameterInHostOrderWithItsRangeDefaultAndGroup)
{
    const auto expected = expectedParameters();
    const auto& all = processor.getParameters();
    // Both counts are asserted before the loop, so a missing row or parameter ends the test here
    // and the index into expected cannot run past its end.
    ASSERT_EQ ((int) expected.size(), tnmx::kNumParameters);
    ASSERT_EQ (all.size(), tnmx::kNumParameters);

    const auto& groups = processor.getParameterTree();

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        SCOPED_TRACE ("index " + std::to_string (i) + " " + e.id.toStdString());
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), e.id);
        // The argument is a maximum length, chosen longer than any name in the table so that
        // nothing is cut off.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);

        switch (e.kind)
        {
            case Kind::Float:  EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::Choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices.size(), e.numChoices);
                break;
            }
            case Kind::Bool:   EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case Kind::Int:    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
        }

        const auto& r = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, e.start);
        EXPECT_FLOAT_EQ (r.end, e.end);
        if (e.kind == Kind::Float)
        {
            EXPECT_FLOAT_EQ (r.interval, e.interval);
            // The expected skews are rounded to seven decimals, hence a tolerance instead of an
            // exact match.
            EXPECT_NEAR (r.skew, e.skew, 5.0e-7f);
            EXPECT_FALSE (r.symmetricSkew);
            EXPECT_EQ (p->getLabel(), e.label);
        }
        // The default is stored normalised and comes back through the skew, which costs some
        // precision. The next check wants the current value there too: a new processor has to
        // start at its defaults.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, 1.0e-3f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), e.defaultValue, 1.0e-3f);

        // The list runs from the outermost group inwards and leaves out the root. Exactly one
        // owner thus means that groups are not nested, and an empty list that the parameter sits
        // at the top level.
        const auto owners = groups.getGroupsForParameter (p);
        if (e.groupId.isEmpty())
            EXPECT_TRUE (owners.isEmpty());
        else
        {
            ASSERT_EQ (owners.size(), 1);
            EXPECT_EQ (owners[0]->getID(), e.groupId);
            EXPECT_EQ (owners[0]->getName(), e.groupName);
            EXPECT_EQ (owners[0]->getSeparator(), " | ");
        }
    }
}

// Joining a list with commas lets one comparison cover its entries, their spelling and their
// order. Order matters most, since sessions and presets refer to a choice by index.
TEST_F (ParameterLayout, ChoiceListsAsHostsSeeThem)
{
    const auto presets = tnmx::presetChoices();
    ASSERT_EQ (presets.size(), 11);
    EXPECT_EQ (presets[0], "Wide Stereo Echo");
    EXPECT_EQ (presets[9], "7.1.4 Slap Wall");
    EXPECT_EQ (presets[10], "Custom");

    const auto routing = tnmx::routingChoices();
    ASSERT_EQ (routing.size(), 16);
    EXPECT_EQ (routing.joinIntoString (","), "All,Front,Surround,Height,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CH11,CH12");
    EXPECT_EQ (tnmx::divisionChoices().joinIntoString (","), "1/1,1/2,1/4,1/8,1/16,1/32,1/64");

    // The cast is to a reference, so a parameter of another kind throws std::bad_cast and fails
    // the test instead of being dereferenced as null.
    const auto names = [this] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (param (id)).choices.joinIntoString (","); };
    EXPECT_EQ (names ("preset"), presets.joinIntoString (","));
    EXPECT_EQ (names ("mode"), "CHANNELS,TAPS,PARTICLES");
    EXPECT_EQ (names ("motionType"), "Static,Rotate CW,Rotate CCW,Random,Up-Down,Float");
    EXPECT_EQ (names ("ch7Timing"), "Straight,Dotted,Triplet");
    EXPECT_EQ (names ("tap3Routing"), routing.joinIntoString (","));
    EXPECT_EQ (names ("particlePattern"), "Sphere,Horizontal,Vertical,Soundscape 3D");
    EXPECT_EQ (names ("particleDistribution"), "Linear,Gaussian");
}

TEST_F (ParameterLayout, ValueToText)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // The cases fix several formats: times and percentages drop a zero decimal ("375 ms", "400.5
    // ms"), while BPM and output gain keep it. Channel and particle gains carry no unit in the
    // text, and channel gain reads "-inf" from -99 dB down, so -98.9 is still a number.
    const Case cases[] {
        { "bpm", 120.0f, "120.0 BPM" },     { "motionSpeed", 0.08f, "0.08 Hz" }, { "ch1Time", 375.0f, "375 ms" },
        { "ch1Time", 400.5f, "400.5 ms" },  { "dryWet", 35.0f, "35 %" },         { "dryWet", 35.5f, "35.5 %" },
        { "outputGain", -6.0f, "-6.0 dB" }, { "roomSize", 12.0f, "12.0 m" },     { "tap1Azimuth", -45.0f, "-45.0 deg" },
        { "ch1Gain", -99.0f, "-inf" },      { "ch1Gain", -98.9f, "-98.9" },      { "ch1Gain", 12.0f, "12.0" },
        { "particleGain", -6.0f, "-6.0" },  { "ch1Gain", -100.0f, "-inf" },      { "highCut", 20000.0f, "20000 Hz" },
        { "mode", 1.0f, "TAPS" },           { "preset", 10.0f, "Custom" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + c.text);
        EXPECT_EQ (textOf (c.id, c.value), c.text);
    }

    // Hosts pass a maximum length; the text is never shortened.
    auto& time = param ("ch1Time");
    // A limit of two characters would leave "37" if it were obeyed.
    EXPECT_EQ (time.getText (time.convertTo0to1 (375.0f), 2), "375 ms");
}

TEST_F (ParameterLayout, TextToValueThroughEachParametersOwnParser)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // Out-of-range input ends at the nearest limit: "500 Hz" becomes 1000 for High Cut. A comma
    // counts as a decimal point, and k multiplies by 1000, but "2s" stays 2, with no conversion to
    // ms. Text without a number reads as 0 and is then limited, so "HZ" gives Low Cut 20. Channel
    // and particle gains take "nan" as their -100 dB floor, whereas Output Gain takes it as 0.
    const Case cases[] {
        { "highCut", "2.5 kHz", 2500.0f },   { "highCut", "2,5khz", 2500.0f },   { "highCut", "500 Hz", 1000.0f },
        { "highCut", "30khz", 20000.0f },    { "ch1Time", "350ms", 350.0f },     { "ch1Time", "350 ms", 350.0f },
        { "ch1Time", " 350 ", 350.0f },      { "ch1Time", "abc", 0.0f },         { "ch1Time", "", 0.0f },
        { "ch1Time", "2s", 2.0f },           { "ch1Time", "1e3", 1000.0f },      { "bpm", "120 bpm", 120.0f },
        { "roomSize", "12 m", 12.0f },       { "dryWet", "35%", 35.0f },         { "dryWet", "35,5 %", 35.5f },
        { "outputGain", "-6 dB", -6.0f },    { "outputGain", "-inf", 0.0f },     { "outputGain", "nan", 0.0f },
        { "tap1Azimuth", "-90deg", -90.0f }, { "lowCut", "HZ", 20.0f },          { "ch1Gain", "-inf", -100.0f },
        { "ch1Gain", "-12.5", -12.5f },      { "ch1Gain", "6 dB", 6.0f },        { "ch1Gain", "nan", -100.0f },
        { "particleGain", "NaN", -100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " '" + c.text + "'");
        EXPECT_NEAR (plainFromText (c.id, c.text), c.value, 1.0e-3f);
    }
}

TEST (UnitParser, ReadsTheNumberUnclampedAndNeverReturnsNonFinite)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // No parameter range applies here: "7000 ms" stays 7000, although a time parameter would stop
    // at 5000. "1e400" overflows and "-inf" is not finite, and both come back as 0.
    const Case cases[] {
        { "2.5 kHz", 2500.0f }, { "  -3,25 dB ", -3.25f }, { "khz", 0.0f }, { "1e400", 0.0f },
        { "-inf", 0.0f },       { "7000 ms", 7000.0f },    { "12 m", 12.0f }, { "0.5s", 0.5f },
        { "%", 0.0f },          { "45 DEG", 45.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (tnmx::parseUnitText (c.text), c.value);
    }
}

TEST_F (ParameterLayout, SkewsPutTheChosenValuesAtMidTravel)
{
    // Channel 5, tap 9 and the particles each stand for a user of the time skew: half travel
    // raised to 1 / 0.27443 is 0.08, and 0.08 of 5000 ms is 400 ms.
    const std::pair<const char*, float> centres[] { { "lowCut", 120.0f }, { "highCut", 6000.0f },
                                                    { "motionSpeed", 0.2f }, { "ch5Time", 400.0f },
                                                    { "tap9Time", 400.0f }, { "particleTime", 400.0f } };
    for (const auto& [id, centre] : centres)
    {
        SCOPED_TRACE (id);
        // The tolerance scales with the centre, 0.06 Hz at 6000 Hz but 0.000002 Hz at 0.2 Hz, so
        // the slow end is checked as strictly as the fast one.
        EXPECT_NEAR (param (id).getNormalisableRange().convertFrom0to1 (0.5f), centre, centre * 1.0e-5f);
    }
}

} // namespace

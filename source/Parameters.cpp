/*
 * Builds the parameter set that the host sees and converts parameter values to and from text.
 * createParameterLayout() adds globals, channels, taps and particles in turn, and that order
 * becomes the host's index order. Small builder functions give each float parameter a range and a
 * pair of text functions: levels use levelToText() and levelFromText(), the other floats read
 * typed text through parseUnitText(). The text functions keep no state and do not limit what they
 * return; the parameter's range does that when the framework normalises the value.
 */
#include "Parameters.h"

#include "NumberText.h"
#include "engine/FactoryPresets.h"
#include "engine/ParameterIds.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tnmx
{

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // Shared by the ids built through pid(). Audio Unit hosts order parameters by this hint, so a
    // parameter added after a release takes a higher hint of its own rather than a change here.
    constexpr int kVersionHint = 1;
    constexpr float kLevelFloorDb = -100.0f;

    juce::ParameterID pid (const juce::String& id) { return { id, kVersionHint }; }

    /** The skew that puts `centre` at the middle of the travel of start..end. */
    float skewFor (double start, double end, double centre)
    {
        // The framework maps a value to ((value - start) / (end - start)) ^ skew, so this solves
        // fraction ^ skew = 0.5. For 0..5000 with centre 400 the fraction is 0.08 and the skew is
        // ln 0.5 / ln 0.08, about 0.274. The centre must lie strictly between start and end, or
        // the logarithms give no usable skew.
        return (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    // A skew of 1 is linear and one below 1 gives the low values more travel. The final false
    // selects a curve that runs from the start of the range, not one mirrored about its middle,
    // which is what skewFor() assumes.
    juce::NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
    {
        return { start, end, interval, skew, false };
    }

    // Both lambdas are stored in the parameter and run long after this call returns, so label and
    // decimals are captured by value.
    juce::AudioParameterFloatAttributes attributes (const juce::String& label, int decimals)
    {
        return juce::AudioParameterFloatAttributes()
            .withLabel (label)
            .withStringFromValueFunction ([label, decimals] (float value, int /*maximumLength: never shortened*/)
                                          {
                                              // The text carries its unit, as in "120.0 BPM", so
                                              // the reading function has to cope with it. "m" and
                                              // "BPM" are not in the suffix list of
                                              // parseUnitText(), but they still read back because
                                              // whatever follows the leading number is ignored.
                                              juce::String text (value, decimals);
                                              return label.isEmpty() ? text : text + " " + label;
                                          })
            .withValueFromStringFunction ([] (const juce::String& text) { return parseUnitText (text); });
    }

    // Unlike attributes(), the value text here has no unit appended; "dB" is given to the host
    // only as the label.
    juce::AudioParameterFloatAttributes levelAttributes()
    {
        return juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withStringFromValueFunction ([] (float value, int) { return levelToText (value); })
            .withValueFromStringFunction ([] (const juce::String& text) { return levelFromText (text); });
    }

    std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                           juce::NormalisableRange<float> r, float defaultValue,
                                                           const juce::AudioParameterFloatAttributes& attrs)
    {
        return std::make_unique<juce::AudioParameterFloat> (pid (id), name, r, defaultValue, attrs);
    }

    std::unique_ptr<juce::AudioParameterFloat> percentParam (const juce::String& id, const juce::String& name,
                                                             float maximum, float defaultValue)
    {
        return floatParam (id, name, range (0.0f, maximum, 0.1f), defaultValue, attributes ("%", 0));
    }

    std::unique_ptr<juce::AudioParameterFloat> levelParam (const juce::String& id, const juce::String& name, float defaultDb)
    {
        // The range is linear in dB, in steps of 0.1, so the middle of the travel is -44 dB.
        return floatParam (id, name, range (kLevelFloorDb, 12.0f, 0.1f), defaultDb, levelAttributes());
    }

    std::unique_ptr<juce::AudioParameterFloat> timeParam (const juce::String& id, const juce::String& name, float defaultMs)
    {
        // Each time parameter has the same range, so the skew is worked out once, on the first
        // call. It puts 400 ms at half travel.
        static const float timeSkew = skewFor (0.0, 5000.0, 400.0);
        return floatParam (id, name, range (0.0f, 5000.0f, 0.1f, timeSkew), defaultMs, attributes ("ms", 0));
    }

    std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultOn)
    {
        return std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultOn);
    }

    void addGlobals (Layout& layout)
    {
        // These 19 parameters take the first host indices, and inserting one here would shift the
        // index of everything added later. The two cut filters start at the outer ends of their
        // ranges, 20 Hz and 20000 Hz.
        layout.add (choiceParam ("preset", "Preset", presetChoices(), 0),
                    choiceParam ("mode", "Mode", { "CHANNELS", "TAPS", "PARTICLES" }, 0),
                    boolParam ("bypass", "Global Bypass", false),
                    boolParam ("kill", "Kill Wet", false),
                    percentParam ("dryWet", "Dry / Wet", 100.0f, 100.0f),
                    floatParam ("outputGain", "Output Gain", range (-24.0f, 12.0f, 0.1f), 0.0f, attributes ("dB", 1)),
                    percentParam ("airAmount", "Air Simulation", 100.0f, 40.0f),
                    floatParam ("lowCut", "Low Cut", range (20.0f, 1000.0f, 1.0f, skewFor (20.0, 1000.0, 120.0)),
                                20.0f, attributes ("Hz", 0)),
                    floatParam ("highCut", "High Cut", range (1000.0f, 20000.0f, 1.0f, skewFor (1000.0, 20000.0, 6000.0)),
                                20000.0f, attributes ("Hz", 0)),
                    choiceParam ("motionType", "Motion",
                                 { "Static", "Rotate CW", "Rotate CCW", "Random", "Up-Down", "Float" }, 0),
                    floatParam ("motionSpeed", "Motion Speed", range (0.01f, 4.0f, 0.01f, skewFor (0.01, 4.0, 0.2)),
                                0.08f, attributes ("Hz", 2)),
                    boolParam ("tempoSync", "Tempo Sync", false),
                    floatParam ("bpm", "BPM", range (40.0f, 300.0f, 0.1f), 120.0f, attributes ("BPM", 1)),
                    percentParam ("swing", "Swing", 100.0f, 0.0f),
                    boolParam ("lfeBypass", "LFE Bypass", true),
                    boolParam ("linkAll", "Link All Channels", false),
                    boolParam ("dopplerFree", "Doppler-Free Motion", false),
                    boolParam ("wallSnap", "Wall Snap", false),
                    floatParam ("roomSize", "Room Size", range (3.0f, 40.0f, 0.1f), 12.0f, attributes ("m", 1)));
    }

    void addChannelGroups (Layout& layout)
    {
        // The ids come from the shared tables rather than being spelled out here, so other code
        // that uses the same tables refers to the same parameters.
        const auto& ids = tables().channelIds;
        for (int c = 0; c < kNumChannels; ++c)
        {
            const auto n = juce::String (c + 1);
            const auto& row = ids[(size_t) c];
            // The field constant only picks the id from the row; the order of the arguments to
            // addChild() below decides the host order.
            const auto id = [&row] (int field) { return juce::String (row[(size_t) field]); };
            const auto name = [&n] (const char* word) { return "CH" + n + " " + word; };

            // Channel 4 is the LFE of the 5.1 and larger layouts: it starts silent.
            const bool lfe = c == 3;

            auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("channel" + n, "CH" + n, " | ");
            // Default times rise by 25 ms per channel: 375 ms for CH1, 425 ms for CH3, 475 ms for
            // CH5. CH4 gets 0 ms, the floor gain and no feedback, yet its Active switch starts on
            // like the others. Division index 2 is "1/4".
            group->addChild (timeParam (id (chTime), name ("Time"), lfe ? 0.0f : 375.0f + 25.0f * (float) c),
                             levelParam (id (chGain), name ("Gain"), lfe ? kLevelFloorDb : -3.0f),
                             percentParam (id (chFeedback), name ("Feedback"), 95.0f, lfe ? 0.0f : 35.0f),
                             choiceParam (id (chDivision), name ("Division"), divisionChoices(), 2),
                             choiceParam (id (chTiming), name ("Timing"), { "Straight", "Dotted", "Triplet" }, 0),
                             boolParam (id (chActive), name ("Active"), true));
            layout.add (std::move (group));
        }
    }

    void addTapGroups (Layout& layout)
    {
        // Same scheme as the channel groups: ids from the table row, numbers in names counted from
        // 1, ten parameters per tap.
        const auto& ids = tables().tapIds;
        for (int j = 0; j < kNumTaps; ++j)
        {
            const auto n = juce::String (j + 1);
            const auto& row = ids[(size_t) j];
            const auto id = [&row] (int field) { return juce::String (row[(size_t) field]); };
            const auto name = [&n] (const char* word) { return "Tap" + n + " " + word; };

            // The first four taps start on, spread over the upper layer.
            const bool first4 = j < 4;
            const float azimuth = first4 ? (j % 2 == 0 ? -45.0f : 45.0f) - (j >= 2 ? 90.0f : 0.0f) : 0.0f;

            auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("tap" + n, "Tap" + n, " | ");
            // The first four taps start at 250, 375, 500 and 625 ms; the others start switched off
            // at 500 ms. Routing index 0 is "All".
            group->addChild (boolParam (id (tapOn), name ("On"), first4),
                             choiceParam (id (tapRouting), name ("Routing"), routingChoices(), 0),
                             timeParam (id (tapTime), name ("Time"), first4 ? 250.0f + 125.0f * (float) j : 500.0f),
                             choiceParam (id (tapDivision), name ("Division"), divisionChoices(), 2),
                             choiceParam (id (tapTiming), name ("Timing"), { "Straight", "Dotted", "Triplet" }, 0),
                             levelParam (id (tapGain), name ("Gain"), -6.0f),
                             percentParam (id (tapFeedback), name ("Feedback"), 95.0f, 20.0f),
                             floatParam (id (tapAzimuth), name ("Azimuth"), range (-180.0f, 180.0f, 0.5f), azimuth,
                                         attributes ("deg", 1)),
                             floatParam (id (tapElevation), name ("Elevation"), range (0.0f, 90.0f, 0.5f),
                                         first4 ? 45.0f : 0.0f, attributes ("deg", 1)),
                             percentParam (id (tapDistance), name ("Distance"), 100.0f, 20.0f));
            layout.add (std::move (group));
        }
    }

    void addParticles (Layout& layout)
    {
        // The count is a whole number from 1 to 100, so it is built directly with pid() instead of
        // through one of the float builders. The time and level entries share their ranges with
        // the channels and taps.
        layout.add (std::make_unique<juce::AudioParameterInt> (pid ("particleCount"), "Particle Count", 1, 100, 32),
                    choiceParam ("particlePattern", "Particle Pattern",
                                 { "Sphere", "Horizontal", "Vertical", "Soundscape 3D" }, 0),
                    choiceParam ("particleDistribution", "Particle Distribution", { "Linear", "Gaussian" }, 0),
                    timeParam ("particleTime", "Particle Time", 320.0f),
                    levelParam ("particleGain", "Particle Gain", -6.0f),
                    percentParam ("particleFeedback", "Particle Feedback", 95.0f, 0.0f),
                    percentParam ("particleTimeDiv", "Time Divergence", 100.0f, 35.0f),
                    floatParam ("particleGainDiv", "Gain Divergence", range (0.0f, 24.0f, 0.1f), 6.0f, attributes ("dB", 1)),
                    floatParam ("particlePanDiv", "Pan Divergence", range (0.0f, 180.0f, 0.5f), 60.0f, attributes ("deg", 1)),
                    percentParam ("particleDistance", "Distance Attenuation", 100.0f, 50.0f),
                    floatParam ("particleAzimuth", "Field Azimuth", range (-180.0f, 180.0f, 0.5f), 0.0f, attributes ("deg", 1)),
                    floatParam ("particleElevation", "Field Elevation", range (0.0f, 90.0f, 0.5f), 0.0f, attributes ("deg", 1)));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The calls add 19 globals, 6 parameters per channel, 10 per tap and 12 for particles. With 12
    // channels and 16 taps that is 19 + 72 + 160 + 12 = 263, the value of kNumParameters, which
    // has to be changed by hand along with the layout.
    Layout layout;
    addGlobals (layout);
    addChannelGroups (layout);
    addTapGroups (layout);
    addParticles (layout);
    return layout;
}

// The choice index follows the order of presets(), and "Custom" has to stay last. Hosts automate
// the normalised value, so the length matters too: with 11 entries index 6 is 0.6, but with 12
// entries 0.6 would select index 7 (0.6 * 11 = 6.6, rounded).
juce::StringArray presetChoices()
{
    juce::StringArray names;
    for (const auto& preset : presets())
        names.add (preset.name);
    names.add ("Custom");
    return names;
}

juce::StringArray routingChoices()
{
    // The four groups take indices 0 to 3, so channel c, counted from 1, sits at index c + 3:
    // "CH1" is 4.
    juce::StringArray choices { "All", "Front", "Surround", "Height" };
    for (int c = 1; c <= kNumChannels; ++c)
        choices.add ("CH" + juce::String (c));
    return choices;
}

juce::StringArray divisionChoices()
{
    // Each entry halves the one before, so index i stands for 1 / 2^i of a whole note.
    return { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" };
}

float parseUnitText (const juce::String& text)
{
    // Each comma becomes a point, so it is never a thousands separator: "1,500" reads as 1.5.
    // Lower case lets the suffix table match "kHz" and "HZ" alike.
    auto t = text.trim().toLowerCase().replaceCharacter (',', '.');
    if (t.isEmpty())
        return 0.0f;

    struct Suffix
    {
        const char* text;
        double scale;
    };
    // Order matters because the first match wins. "khz" must come before "hz": otherwise "2khz"
    // would lose only "hz" and read as 2 instead of 2000. "s" follows "ms" for the same reason.
    static constexpr Suffix suffixes[] { { "khz", 1000.0 }, { "hz", 1.0 }, { "ms", 1.0 }, { "db", 1.0 },
                                         { "deg", 1.0 },    { "%", 1.0 },  { "s", 1.0 } };
    double scale = 1.0;
    for (const auto& s : suffixes)
    {
        if (t.endsWith (s.text))
        {
            // At most one suffix is removed. "1,5 kHz" arrives as "1.5 khz", becomes "1.5 " with
            // scale 1000 and ends up as 1500; the space left behind does no harm, as reading stops
            // at the end of the number.
            t = t.dropLastCharacters ((int) std::strlen (s.text));
            scale = s.scale;
            break;
        }
    }

    const auto value = readLeadingDecimal (t);
    if (! value || ! std::isfinite ((float) *value))
        return 0.0f;
    return (float) (*value * scale);
}

// The threshold lies 1 dB above the floor, so the lowest steps of the range all show as "-inf":
// -99.0 does, while -98.9 shows as "-98.9". Typing "-inf" back lands on the floor, not on the
// exact value shown.
juce::String levelToText (float valueDb)
{
    return valueDb <= -99.0f ? juce::String ("-inf") : juce::String (valueDb, 1);
}

float levelFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    // The infinities are matched by hand because readLeadingDecimal() rejects them. Without this
    // test "-inf" would fall through to the default of 0 dB, turning silence into unity gain.
    if (t.startsWith ("-inf"))
        return -std::numeric_limits<float>::infinity();
    if (t.startsWith ("inf") || t.startsWith ("+inf"))
        return std::numeric_limits<float>::infinity();
    // A NaN would slip through the range's limits, since each comparison with it is false, so
    // silence is returned in its place.
    if (t.startsWith ("nan") || t.startsWith ("-nan") || t.startsWith ("+nan"))
        return kLevelFloorDb;
    // Trailing text is ignored, so "-6 dB" gives -6.
    return (float) readLeadingDecimal (t).value_or (0.0);
}

} // namespace tnmx

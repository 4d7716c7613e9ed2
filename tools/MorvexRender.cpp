// morvex-render: renders a WAV file offline through the real plug-in processor.
//
//   morvex-render IN.wav OUT.wav [--layout mono|stereo|5.1|7.1|7.1.2|7.1.4]
//                 [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...]
//                 [--save-state FILE] [--block N] [--rate HZ] [--tail SECONDS]
//                 [--host-tempo BPM] [--at SECONDS ID=VALUE ...] [--binaural]
//   morvex-render [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...] --save-state FILE
//   morvex-render --list-parameters [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...]
//   morvex-render --list-presets
//   morvex-render [--echogram OUT.png] [--echogram-data OUT.csv] [--seconds S]
//                 [--layout ...] [--state FILE] [--preset ...] [--set ID=VALUE ...]
//                 [--rate HZ] [--block N] [--host-tempo BPM] [--save-state FILE]
//
// The settings are made in the order a session would make them: the saved state
// is restored first (as a host restores a project), then the preset is chosen
// (a factory preset, or a user preset file as the editor's menu loads one),
// then the --set values are applied; --save-state writes the result. A render
// depends on its arguments alone: the user's "Presets keep Mix" preference
// does not apply here.
//
// --host-tempo plays a host whose transport supplies that tempo; without it the
// host gives none and tempo sync uses the "bpm" parameter.
//
// --at automates a parameter during the render, as a host's automation does:
// the value is set before the block that contains that time. Between blocks
// the message thread's work runs as in a host: a pending preset choice is
// delivered and the processor's 66 ms timer ticks on the rendered time.
//
// Nothing the user owns is lost: OUT and the --save-state file are checked
// before anything is read or written (see OutputFile), the output goes to a
// temporary file beside OUT that is renamed at the end (or straight to a device
// or a pipe), the state is written only once the render has succeeded, and an
// interrupted render removes its temporary file.
//
// --binaural renders the bus's headphone preview, as the plug-in plays it with
// its switch on: a stereo file of the binaural sum of the bus's loudspeakers
// (the MIT KEMAR responses, Gardner and Martin, MIT Media Lab, 1994). Without
// it the loudspeaker feeds are rendered, whatever switch a --state file holds.
//
// The input's header is checked before the framework's reader sees it (see
// WavInspection); a file cut short renders the frames it holds, with a warning.
//
// --echogram draws the response of the settings to a unit click on every
// channel of the bus (see EchoAnalysis for what counts as an echo, and
// tnui::paintEchogram for the picture); --echogram-data lists the same echoes
// as CSV. Without --seconds the response is rendered until the longest delay
// has passed with nothing above the floor (at most 30 s) and the picture ends
// just after the last echo.

#include "NumberText.h"
#include "PluginProcessor.h"
#include "RenderFailure.h"
#include "RenderOutput.h"
#include "WavInspection.h"
#include "engine/EchoAnalysis.h"
#include "engine/FactoryPresets.h"
#include "ui/Echogram.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <unistd.h>

namespace
{

constexpr const char* kUsage =
    "usage: morvex-render IN.wav OUT.wav [--layout mono|stereo|5.1|7.1|7.1.2|7.1.4]\n"
    "                     [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...]\n"
    "                     [--save-state FILE] [--block N] [--rate HZ] [--tail SECONDS]\n"
    "                     [--host-tempo BPM] [--at SECONDS ID=VALUE ...] [--binaural]\n"
    "       morvex-render [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...] --save-state FILE\n"
    "       morvex-render --list-parameters [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...]\n"
    "       morvex-render --list-presets\n"
    "       morvex-render [--echogram OUT.png] [--echogram-data OUT.csv] [--seconds S] [--layout ...]\n"
    "                     [--state FILE] [--preset NAME|INDEX|FILE] [--set ID=VALUE ...] [--rate HZ]\n"
    "                     [--block N] [--host-tempo BPM] [--save-state FILE]\n"
    "IN.wav: PCM (8, 16, 24 or 32-bit) or 32-bit float WAV, 1 to 12 channels, 8000 to 768000 Hz;\n"
    "        a file cut short renders the frames it holds, with a warning.\n"
    "OUT.wav and --save-state FILE: a new name or a file that is not read-only (written beside it,\n"
    "        renamed at the end), or a device or pipe (written straight to); never the input,\n"
    "        the --state file or a directory. The state is written after a successful render.\n"
    "--echogram, --echogram-data: the response to a unit click on every channel of the bus\n"
    "        (48000 Hz and stereo unless --rate and --layout say otherwise) as a PNG picture and\n"
    "        as CSV (loudspeaker,sample,timeMs,levelDb: each echo peak above -60 dB); --seconds S\n"
    "        (at most 30) sets the length, else it ends after the last echo.\n"
    "--binaural: OUT is the headphone preview of the bus, stereo (mono for a mono bus): the binaural\n"
    "        sum of its loudspeakers through the MIT KEMAR head-related impulse responses (Gardner and\n"
    "        Martin, MIT Media Lab, 1994). Without it OUT holds the loudspeaker feeds, whatever the\n"
    "        --state file's headphone switch.\n";

/** An --at change: at `seconds` into the render, parameter `id` takes `text`. */
struct TimedSet
{
    double seconds = 0.0;
    juce::String id, text;
};

struct Options
{
    juce::String input, output;
    std::optional<juce::AudioChannelSet> layout;
    std::vector<std::pair<juce::String, juce::String>> sets;
    std::vector<TimedSet> timedSets;    ///< in the order given
    int blockSize = 512;
    std::optional<double> rate;
    double tailSeconds = 0.0;
    bool tailGiven = false;
    std::optional<double> hostTempo;
    bool listParameters = false;
    bool listPresets = false;
    bool binaural = false;
    std::optional<int> preset;          ///< factory preset index 0..9
    juce::String presetFile;            ///< or a user preset file
    juce::String stateFile, saveStateFile;
    juce::String echogramFile, echogramDataFile;
    std::optional<double> echogramSeconds;

    bool drawsEchogram() const { return echogramFile.isNotEmpty() || echogramDataFile.isNotEmpty(); }
};

/** The longest echogram, and the longest delay any voice can have: a
    response without an echo above the floor for that long has ended. */
constexpr double kMaxEchogramSeconds = 30.0;
constexpr double kLongestDelaySeconds = 5.0;

//==============================================================================
std::optional<juce::AudioChannelSet> layoutNamed (const juce::String& name)
{
    using S = juce::AudioChannelSet;
    const auto n = name.toLowerCase();
    if (n == "mono")   return S::mono();
    if (n == "stereo") return S::stereo();
    if (n == "5.1")    return S::create5point1();
    if (n == "7.1")    return S::create7point1();
    if (n == "7.1.2")  return S::create7point1point2();
    if (n == "7.1.4")  return S::create7point1point4();
    return std::nullopt;
}

/** The standard set for a file's channel count, or discrete channels. */
juce::AudioChannelSet setForChannelCount (int channels)
{
    using S = juce::AudioChannelSet;
    switch (channels)
    {
        case 1:  return S::mono();
        case 2:  return S::stereo();
        case 6:  return S::create5point1();
        case 8:  return S::create7point1();
        case 10: return S::create7point1point2();
        case 12: return S::create7point1point4();
        default: return S::discreteChannels (channels);
    }
}

/** A plain decimal number ("1-2", ".", "0x10", "inf", "50abc" and exponents
    the framework's reader overflows on are not). */
double parseNumber (const juce::String& text, const juce::String& option)
{
    const auto t = text.trim();
    if (! tnmx::isPlainDecimal (t))
        throw Failure { option + " needs a number, got '" + text + "'" };
    return *tnmx::readLeadingDecimal (t);
}

/** ID=VALUE of --set and --at, split at the first '='. */
std::pair<juce::String, juce::String> assignment (const juce::String& text, const juce::String& option)
{
    if (! text.contains ("="))
        throw Failure { option + " needs ID=VALUE, got '" + text + "'" };
    return { text.upToFirstOccurrenceOf ("=", false, false).trim(), text.fromFirstOccurrenceOf ("=", false, false) };
}

/** A factory preset by name (any case) or by index 0..9. */
std::optional<int> presetNamed (const juce::String& text)
{
    const auto t = text.trim();
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
        if (t.equalsIgnoreCase (tnmx::factoryPreset (i).name))
            return i;
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 2 && t.getIntValue() < tnmx::kNumFactoryPresets)
        return t.getIntValue();
    return std::nullopt;
}

Options parseArguments (const juce::StringArray& args)
{
    Options o;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw Failure { a + " needs a value" };
            return args[++i];
        };

        if (a == "--help" || a == "-h")
            throw Failure { juce::String (kUsage).trimEnd(), 0 };
        if (a == "--list-parameters")
            o.listParameters = true;
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--binaural")
            o.binaural = true;
        else if (a == "--preset")
        {
            const auto name = next();
            o.preset = presetNamed (name);
            if (! o.preset && (name.endsWithIgnoreCase (tnmx::UserPresetFolder::kExtension)
                               || juce::File::getCurrentWorkingDirectory().getChildFile (name).existsAsFile()))
                o.presetFile = name;
            else if (! o.preset)
                throw Failure { "unknown preset '" + name
                                + "' (a name or an index 0 to 9, see --list-presets, or a user preset file)" };
        }
        else if (a == "--state")
            o.stateFile = next();
        else if (a == "--save-state")
            o.saveStateFile = next();
        else if (a == "--layout")
        {
            const auto name = next();
            o.layout = layoutNamed (name);
            if (! o.layout)
                throw Failure { "unknown layout '" + name + "' (mono, stereo, 5.1, 7.1, 7.1.2 or 7.1.4)" };
        }
        else if (a == "--set")
        {
            const auto [id, text] = assignment (next(), a);
            o.sets.emplace_back (id, text);
        }
        else if (a == "--at")
        {
            const auto seconds = parseNumber (next(), a);
            if (! (seconds >= 0.0 && seconds <= 86400.0))
                throw Failure { "--at needs a time from 0 to 86400 seconds" };
            const auto [id, text] = assignment (next(), a);
            o.timedSets.push_back ({ seconds, id, text });
        }
        else if (a == "--block")
        {
            const auto n = parseNumber (next(), a);
            if (n < 1 || n > 65536 || n != std::floor (n))
                throw Failure { "--block must be a whole number from 1 to 65536" };
            o.blockSize = (int) n;
        }
        else if (a == "--rate")
        {
            const auto r = parseNumber (next(), a);
            if (r < 8000 || r > 768000)
                throw Failure { "--rate must be from 8000 to 768000 Hz" };
            o.rate = r;
        }
        else if (a == "--tail")
        {
            const auto t = parseNumber (next(), a);
            if (t < 0 || t > 3600)
                throw Failure { "--tail must be from 0 to 3600 seconds" };
            o.tailSeconds = t;
            o.tailGiven = true;
        }
        else if (a == "--host-tempo")
        {
            const auto bpm = parseNumber (next(), a);
            if (! (bpm > 0 && bpm <= 1000))
                throw Failure { "--host-tempo must be above 0 and at most 1000 BPM" };
            o.hostTempo = bpm;
        }
        else if (a == "--echogram")
            o.echogramFile = next();
        else if (a == "--echogram-data")
            o.echogramDataFile = next();
        else if (a == "--seconds")
        {
            const auto t = parseNumber (next(), a);
            if (! (t > 0 && t <= kMaxEchogramSeconds))
                throw Failure { "--seconds must be above 0 and at most 30 seconds" };
            o.echogramSeconds = t;
        }
        else if (a.startsWith ("--"))
            throw Failure { "unknown option '" + a + "'" };
        else
            positional.add (a);
    }

    if (o.listParameters || o.listPresets)
        return o;
    if (o.echogramSeconds && ! o.drawsEchogram())
        throw Failure { "--seconds needs --echogram or --echogram-data" };
    if (o.drawsEchogram())
    {
        if (! positional.isEmpty())
            throw Failure { "--echogram and --echogram-data render a click of their own: no IN.wav OUT.wav" };
        if (! o.timedSets.empty())
            throw Failure { "--at needs a render (IN.wav OUT.wav)" };
        if (o.tailGiven)
            throw Failure { "--tail needs a render (IN.wav OUT.wav); an echogram's length is --seconds" };
        return o;
    }
    if (o.saveStateFile.isNotEmpty() && positional.isEmpty())
    {
        if (! o.timedSets.empty())
            throw Failure { "--at needs a render (IN.wav OUT.wav)" };
        return o;
    }
    if (positional.size() != 2)
        throw Failure { juce::String (kUsage).trimEnd(), 2 };
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

//==============================================================================
/** The normalised value that `text` sets on `parameter`, read with the
    parameter's own text-to-value function; nothing when the text cannot be
    read as a value of that parameter. */
std::optional<float> normalisedValueFor (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto t = text.trim();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        auto index = choice->choices.indexOf (t, true);
        if (index < 0 && t.containsOnly ("0123456789") && t.isNotEmpty() && t.length() <= 3)
            index = t.getIntValue();
        if (index < 0 || index >= choice->choices.size())
            return std::nullopt;
        return choice->convertTo0to1 ((float) index);
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto l = t.toLowerCase();
        if (l == "on" || l == "true" || l == "yes" || l == "1")
            return 1.0f;
        if (l == "off" || l == "false" || l == "no" || l == "0")
            return 0.0f;
        return std::nullopt;
    }

    // A number, with a decimal comma if need be, then the parameter's own unit
    // if it has one (a frequency also in kHz); "-inf" only for a level, whose
    // lowest value is shown so. The parameters' parsers are lenient where a
    // typed value must be: they would read "50abc" as 50, "0x10" as 0, "inf"
    // for a percentage as 0 and "0.35s" for a time as 0.35 ms.
    const auto l = t.toLowerCase().replaceCharacter (',', '.');
    auto number = l;
    const auto unit = parameter.getLabel().toLowerCase();
    for (const auto& u : { unit == "hz" ? juce::String ("khz") : juce::String(), unit })
    {
        if (u.isNotEmpty() && l.endsWith (u))
        {
            number = l.dropLastCharacters (u.length()).trimEnd();
            break;
        }
    }
    const bool silence = number == "-inf" && parameter.getText (0.0f, 0) == "-inf";
    if (! silence)
    {
        const auto value = tnmx::isPlainDecimal (number) ? tnmx::readLeadingDecimal (number) : std::nullopt;
        if (! value || ! std::isfinite ((float) *value))
            return std::nullopt;
    }

    const auto normalised = parameter.getValueForText (l);
    if (! std::isfinite (normalised))
        return std::nullopt;
    return normalised;
}

/** The parameter `id` and the normalised value `text` gives it; fails as --set does. */
std::pair<juce::RangedAudioParameter*, float> resolveSet (TavrinMorvexProcessor& processor, const juce::String& id,
                                                          const juce::String& text)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        throw Failure { "unknown parameter '" + id + "' (see --list-parameters)" };

    const auto value = normalisedValueFor (*parameter, text);
    if (! value)
        throw Failure { "cannot read '" + text + "' as a value of " + id };
    return { parameter, *value };
}

void applySets (TavrinMorvexProcessor& processor, const Options& options)
{
    for (const auto& [id, text] : options.sets)
    {
        const auto [parameter, value] = resolveSet (processor, id, text);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

/** A resolved --at change. */
struct Automation
{
    double seconds = 0.0;
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;
};

/** The --at changes in time order (changes at the same time in the order
    given); fails as --set does before anything is rendered. */
std::vector<Automation> resolveAutomation (TavrinMorvexProcessor& processor, const Options& options)
{
    std::vector<Automation> automation;
    for (const auto& t : options.timedSets)
    {
        const auto [parameter, value] = resolveSet (processor, t.id, t.text);
        automation.push_back ({ t.seconds, parameter, value });
    }
    std::stable_sort (automation.begin(), automation.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return automation;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Restores a state file as a host restores a project. */
void restoreState (TavrinMorvexProcessor& processor, const juce::String& path)
{
    const auto file = fileArgument (path);
    juce::MemoryBlock data;
    if (! file.existsAsFile())
        throw Failure { "cannot open state '" + path + "': no such file" };
    if (! file.loadFileAsData (data))
        throw Failure { "cannot read state '" + path + "'" };
    if (data.getSize() > (size_t) std::numeric_limits<int>::max()
        || ! processor.adoptState (data.getData(), (int) data.getSize()))
        throw Failure { "cannot adopt state '" + path + "': not a saved Tavrin Morvex state" };
}

/** Chooses a factory preset as a host does: "preset" is set, then the message
    loop delivers the pending update that applies it. The renderer runs on the
    message thread but has no dispatch loop (JUCE builds without modal loops
    have no runDispatchLoopUntil), so the pending update is delivered here
    directly, which is what the next loop turn would do. A preset that is
    already chosen (after --state) is applied again, as the user asked for it. */
void choosePreset (TavrinMorvexProcessor& processor, int index)
{
    auto* parameter = processor.getValueTreeState().getParameter ("preset");
    if ((int) processor.rawValue ("preset") == index)
    {
        processor.applyFactoryPreset (index);
        return;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
    processor.handleUpdateNowIfNeeded();
}

/** Loads a user preset file as the editor's menu does. */
void loadPreset (TavrinMorvexProcessor& processor, const juce::String& path)
{
    const auto loaded = processor.loadUserPreset (fileArgument (path));
    if (loaded.failed())
        throw Failure { "cannot load preset '" + path + "': " + loaded.getErrorMessage() };
}

/** Writes a state as the processor saved it; `file` is committed by the caller. */
void writeState (OutputFile& file, const juce::MemoryBlock& data)
{
    file.open (false)->write (data.getData(), data.getSize());
}

void listPresets()
{
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
        std::cout << i << '\t' << tnmx::factoryPreset (i).name << '\n';
}

juce::String rangeText (juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString ("|");
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off|on";

    const auto& range = parameter.getNormalisableRange();
    auto text = juce::String (range.start) + ".." + juce::String (range.end);
    if (parameter.getLabel().isNotEmpty())
        text << " " << parameter.getLabel();
    return text;
}

void listParameters (TavrinMorvexProcessor& processor)
{
    const auto& all = processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        if (parameter == nullptr)
            continue;
        std::cout << i << '\t' << parameter->getParameterID() << '\t' << parameter->getName (1024) << '\t'
                  << rangeText (*parameter) << '\t' << parameter->getText (parameter->getDefaultValue(), 0) << '\t'
                  << parameter->getCurrentValueAsText() << '\n';
    }
}

//==============================================================================
/** Draws a bar on stderr once a render has run for a second, if stderr is a terminal. */
class Progress
{
public:
    Progress() : enabled (isatty (STDERR_FILENO) != 0), startMs (juce::Time::getMillisecondCounterHiRes()) {}

    void update (double fraction)
    {
        if (! enabled || juce::Time::getMillisecondCounterHiRes() - startMs < 1000.0)
            return;
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (40 - filled), ' ').c_str(), percent);
        std::fflush (stderr);
        drawn = true;
    }

    ~Progress()
    {
        if (drawn)
            std::fprintf (stderr, "\n");
    }

private:
    bool enabled;
    double startMs;
    int lastPercent = -1;
    bool drawn = false;
};

//==============================================================================
/** A host transport that plays at a fixed tempo from the start. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpmToReport, double rate) : bpm (bpmToReport), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        info.setIsPlaying (true);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

private:
    double bpm, sampleRate;
    juce::int64 samplePosition = 0;
};

/** Prepares the processor for an offline render at `rate` in blocks of
    `block`, with the host's tempo (in `playHead`, which must outlive the
    render) when one was given. */
void prepareOffline (TavrinMorvexProcessor& processor, const Options& options, double rate, int block,
                     std::optional<FixedTempoPlayHead>& playHead)
{
    if (options.hostTempo)
    {
        playHead.emplace (*options.hostTempo, rate);
        processor.setPlayHead (&*playHead);
    }
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

//==============================================================================
/** Opens the input: its header checked first, then the framework's reader,
    which reads no more frames than the file holds. */
std::unique_ptr<juce::AudioFormatReader> openInput (const Options& options)
{
    const auto inputFile = fileArgument (options.input);
    if (! inputFile.existsAsFile())
        throw Failure { "cannot open input '" + options.input + "': no such file" };

    const auto header = WavInspection::of (inputFile);
    if (header.problem.isNotEmpty())
        throw Failure { "cannot read input '" + options.input + "': " + header.problem };
    if (header.channels < 1 || header.channels > 12)
        throw Failure { "unsupported channel count " + juce::String (header.channels) + " in '" + options.input + "' (1 to 12)" };
    if (header.sampleRate < 8000 || header.sampleRate > 768000)
        throw Failure { "unsupported sample rate " + juce::String ((juce::int64) header.sampleRate) + " Hz in '" + options.input
                        + "' (8000 to 768000 Hz)" };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputFile.createInputStream().release(), true));
    if (reader == nullptr || (int) reader->numChannels != header.channels || reader->sampleRate != header.sampleRate)
        throw Failure { "cannot read input '" + options.input + "': not a readable WAV file" };

    // A file cut short (a recording that stopped, a copy that did not finish)
    // renders what it holds: that audio is sound, and a missing end is better
    // told than padded with silence or refused outright.
    reader->lengthInSamples = header.framesHeld;
    if (header.framesClaimed > header.framesHeld)
        std::cerr << "morvex-render: warning: '" << options.input << "' holds " << header.framesHeld << " of the "
                  << header.framesClaimed << " frames its header claims; rendering those" << std::endl;
    return reader;
}

void render (TavrinMorvexProcessor& processor, const Options& options, const std::vector<Automation>& automation,
             OutputFile& output)
{
    const auto reader = openInput (options);
    const int inputChannels = (int) reader->numChannels;

    const auto inputSet = setForChannelCount (inputChannels);
    const auto outputSet = options.layout.value_or (inputSet);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (inputSet);
    buses.outputBuses.add (outputSet);
    if (! processor.setBusesLayout (buses))
        throw Failure { "the plug-in does not accept " + juce::String (inputChannels) + " input and "
                        + juce::String (outputSet.size()) + " output channels" };

    const double rate = options.rate.value_or (reader->sampleRate);
    const int block = options.blockSize;
    // The preview writes the ears into the bus's first two channels.
    const int outputChannels = options.binaural ? std::min (2, outputSet.size()) : outputSet.size();
    const int bufferChannels = std::max (inputChannels, outputSet.size());

    // The input is streamed, resampled when the rate differs from the file's.
    juce::AudioFormatReaderSource fileSource (reader.get(), false);
    juce::ResamplingAudioSource resampler (&fileSource, false, inputChannels);
    const bool resampling = std::abs (rate - reader->sampleRate) > 1.0e-6;
    juce::AudioSource& source = resampling ? static_cast<juce::AudioSource&> (resampler) : fileSource;
    if (resampling)
        resampler.setResamplingRatio (reader->sampleRate / rate);
    source.prepareToPlay (block, rate);

    const auto inputLength = (juce::int64) std::ceil ((double) reader->lengthInSamples * rate / reader->sampleRate);
    const auto totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * rate);

    for (const auto& change : automation)
        if ((juce::int64) std::floor (change.seconds * rate) >= totalLength)
            throw Failure { "--at " + juce::String (change.seconds) + " is past the end of the render ("
                            + juce::String ((double) totalLength / rate, 3) + " s)" };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = output.open (true);
        auto* streamed = stream.get();
        const auto fileSet = options.binaural ? juce::AudioChannelSet::canonicalChannelSet (outputChannels) : outputSet;
        const auto fileLayout = wav.isChannelLayoutSupported (fileSet) ? fileSet
                                                                       : juce::AudioChannelSet::discreteChannels (outputChannels);
        writer.reset (wav.createWriterFor (stream.get(), rate, fileLayout, 32, {}, 0));
        if (writer == nullptr)
            output.refuse ("cannot write it as WAV");
        stream.release(); // the writer owns it now
        if (! streamed->releaseHeader ((juce::uint64) totalLength * (juce::uint64) outputChannels * 4))
            output.commit(); // throws the system's reason
    }

    std::optional<FixedTempoPlayHead> playHead;
    if (processor.isHeadphonePreviewOn() && ! options.binaural)
        std::cerr << "morvex-render: the state's headphone preview is on; rendering the loudspeaker feeds "
                     "(--binaural renders the preview)" << std::endl;
    processor.setHeadphonePreview (options.binaural);
    prepareOffline (processor, options, rate, block, playHead);

    auto nextChange = automation.begin();
    const auto timerPeriod = std::max<juce::int64> (1, (juce::int64) std::llround (0.066 * rate));
    juce::int64 nextTick = timerPeriod;

    juce::AudioBuffer<float> buffer (bufferChannels, block);
    juce::MidiBuffer midi;
    Progress progress;

    // The files keep the layout table's row order (for 7.1.4: L R C LFE Lss Rss
    // Lrs Rrs Ltf Rtf Ltr Rtr); the bus carries each loudspeaker where its
    // channel type puts it, so file channel r goes to and comes from the bus
    // channel of row r's loudspeaker.
    const auto inputBus = TavrinMorvexProcessor::busChannelsForChannelSet (inputSet);
    const auto outputBus = TavrinMorvexProcessor::busChannelsForChannelSet (outputSet);
    const auto busChannelOfRow = [] (const tnmx::BusChannels& bus, int r, int count)
    { return bus.numChannels == count ? bus.busIndex[(size_t) r] : r; };
    float* inputRows[12] {};
    float* outputRows[12] {};

    for (juce::int64 done = 0; done < totalLength;)
    {
        const int n = (int) std::min<juce::int64> (block, totalLength - done);

        // The message thread between blocks: the timer's ticks that are due,
        // then the automation of this block (set as a host's automation sets
        // it, without gestures) and the preset choice it may carry.
        for (; nextTick <= done; nextTick += timerPeriod)
            processor.timerCallback();
        const auto changesBefore = nextChange;
        while (nextChange != automation.end() && (juce::int64) std::floor (nextChange->seconds * rate) < done + n)
        {
            nextChange->parameter->setValueNotifyingHost (nextChange->value);
            ++nextChange;
        }
        if (nextChange != changesBefore)
            processor.handleUpdateNowIfNeeded();

        buffer.setSize (bufferChannels, n, false, false, true);
        buffer.clear();

        if (done < inputLength)
        {
            for (int r = 0; r < inputChannels; ++r)
                inputRows[r] = buffer.getWritePointer (busChannelOfRow (inputBus, r, inputChannels));
            juce::AudioBuffer<float> inputView (inputRows, inputChannels, n);
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (inputView));
        }

        processor.processBlock (buffer, midi);
        if (playHead)
            playHead->advance (n);

        for (int r = 0; r < outputChannels; ++r)
            outputRows[r] = buffer.getWritePointer (options.binaural ? r : busChannelOfRow (outputBus, r, outputChannels));
        const juce::AudioBuffer<float> outputView (outputRows, outputChannels, n);
        if (! writer->writeFromAudioSampleBuffer (outputView, 0, n))
            output.commit(); // throws the system's reason

        done += n;
        progress.update ((double) done / (double) totalLength);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    source.releaseResources();
    writer.reset(); // writes the final header and closes the file; the caller commits it
}

//==============================================================================
/** The response to a unit click on every channel of the bus: one row per
    loudspeaker in the layout table's order, the click at sample 0. */
struct ClickResponse
{
    double rate = 48000.0;
    tnmx::BusChannels bus;
    std::vector<std::vector<float>> rows;
    int length = 0;
};

ClickResponse renderClick (TavrinMorvexProcessor& processor, const Options& options)
{
    const auto set = options.layout.value_or (juce::AudioChannelSet::stereo());
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    if (! processor.setBusesLayout (buses))
        throw Failure { "the plug-in does not accept the " + set.getDescription() + " layout" };

    ClickResponse response;
    response.rate = options.rate.value_or (48000.0);
    response.bus = TavrinMorvexProcessor::busChannelsForChannelSet (set);
    const int channels = set.size();
    const int block = options.blockSize;
    const double rate = response.rate;

    // A fixed length, or until the longest delay has passed in silence.
    const auto most = (juce::int64) std::ceil ((options.echogramSeconds ? *options.echogramSeconds : kMaxEchogramSeconds) * rate) + 1;
    const auto quietEnough = (juce::int64) std::ceil ((kLongestDelaySeconds + 0.1) * rate);
    const float floorGain = (float) std::pow (10.0, tnmx::kEchoFloorDb / 20.0);
    response.rows.assign ((size_t) channels, {});

    std::optional<FixedTempoPlayHead> playHead;
    // The echoes are the loudspeakers', whatever headphone switch a state holds.
    processor.setHeadphonePreview (false);
    prepareOffline (processor, options, rate, block, playHead);

    const auto timerPeriod = std::max<juce::int64> (1, (juce::int64) std::llround (0.066 * rate));
    juce::int64 nextTick = timerPeriod, lastLoud = 0;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    const auto busChannelOfRow = [&] (int r)
    { return response.bus.numChannels == channels ? response.bus.busIndex[(size_t) r] : r; };

    for (juce::int64 done = 0; done < most;)
    {
        if (! options.echogramSeconds && done - lastLoud > quietEnough)
            break;
        const int n = (int) std::min<juce::int64> (block, most - done);
        for (; nextTick <= done; nextTick += timerPeriod)
            processor.timerCallback();

        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        if (done == 0)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, 0, 1.0f);

        processor.processBlock (buffer, midi);
        if (playHead)
            playHead->advance (n);

        for (int r = 0; r < channels; ++r)
        {
            const float* x = buffer.getReadPointer (busChannelOfRow (r));
            auto& row = response.rows[(size_t) r];
            row.insert (row.end(), x, x + n);
            for (int i = done == 0 ? 1 : 0; i < n; ++i)
                if (std::abs (x[i]) > floorGain)
                    lastLoud = std::max (lastLoud, done + i);
        }
        done += n;
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    response.length = (int) response.rows.front().size();
    return response;
}

juce::String loudspeakerName (const tnmx::BusChannels& bus, int row)
{
    const auto* label = row < bus.numChannels ? bus.label[(size_t) row] : nullptr;
    return label != nullptr && *label != 0 ? juce::String (label) : "ch" + juce::String (row + 1);
}

/** The echogram of the settings: the PNG, the CSV, or both. */
void drawEchogram (TavrinMorvexProcessor& processor, const Options& options, std::optional<OutputFile>& picture,
                   std::optional<OutputFile>& data)
{
    const auto response = renderClick (processor, options);
    std::vector<const float*> rows;
    for (const auto& r : response.rows)
        rows.push_back (r.data());
    auto echoes = tnmx::findEchoes (rows.data(), (int) rows.size(), response.length, response.rate);

    // With --seconds the picture spans that time; else it ends a little after
    // the last echo.
    const double lastMs = 1000.0 * std::max (0, tnmx::lastEchoSample (echoes)) / response.rate;
    const double lengthMs = options.echogramSeconds ? *options.echogramSeconds * 1000.0 : std::max (10.0, lastMs * 1.05);

    if (picture)
    {
        tnui::EchogramPicture p;
        for (int r = 0; r < (int) rows.size(); ++r)
            p.rowNames.add (loudspeakerName (response.bus, r));
        p.echoes = echoes;
        p.lengthMs = lengthMs;
        const auto text = [&] (const char* id) { return processor.getValueTreeState().getParameter (id)->getCurrentValueAsText(); };
        p.title = "Tavrin Morvex echogram: " + text ("mode") + ", " + text ("preset") + ", "
                  + tnmx::layoutName (response.bus.layout) + ", " + juce::String ((juce::int64) response.rate) + " Hz, "
                  + juce::String ((int) echoes.size()) + (echoes.size() == 1 ? " echo" : " echoes") + " above "
                  + juce::String ((int) tnmx::kEchoFloorDb) + " dB";

        juce::MemoryOutputStream png;
        if (! juce::PNGImageFormat().writeImageToStream (tnui::renderEchogram (p, 1200), png))
            picture->refuse ("cannot write it as PNG");
        picture->open (false)->write (png.getData(), png.getDataSize());
    }

    if (data)
    {
        juce::MemoryOutputStream csv;
        csv << "loudspeaker,sample,timeMs,levelDb\n";
        for (const auto& e : echoes)
            csv << loudspeakerName (response.bus, e.channel) << "," << e.sample << "," << juce::String (e.timeMs, 3) << ","
                << juce::String (e.levelDb, 2) << "\n";
        data->open (false)->write (csv.getData(), csv.getDataSize());
    }
}

} // namespace

//==============================================================================
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        const auto options = parseArguments (args);
        if (options.listPresets)
        {
            listPresets();
            return 0;
        }

        // The files this run writes, checked before anything is read or written.
        std::optional<OutputFile> output, stateOutput, echogramOutput, echogramDataOutput;
        if (! options.listParameters)
        {
            removeTemporaryFilesOnInterrupt();
            if (options.output.isNotEmpty())
                output.emplace (options.output, "output");
            if (options.saveStateFile.isNotEmpty())
                stateOutput.emplace (options.saveStateFile, "state");
            if (options.echogramFile.isNotEmpty())
                echogramOutput.emplace (options.echogramFile, "echogram");
            if (options.echogramDataFile.isNotEmpty())
                echogramDataOutput.emplace (options.echogramDataFile, "echogram data");
            // A file the run reads is never written over (a --save-state
            // naming the --state file updates it, as asked).
            const auto refuseReadFiles = [&] (const OutputFile& file, bool isOut)
            {
                if (file.isStream())
                    return;
                if (options.input.isNotEmpty() && file.isSameFileAs (options.input))
                    file.refuse ("it is the input");
                if (isOut && options.stateFile.isNotEmpty() && file.isSameFileAs (options.stateFile))
                    file.refuse ("it is the --state file");
                if (options.presetFile.isNotEmpty() && file.isSameFileAs (options.presetFile))
                    file.refuse ("it is the --preset file");
            };
            if (output)
                refuseReadFiles (*output, true);
            if (stateOutput)
                refuseReadFiles (*stateOutput, false);
            if (output && stateOutput && ! output->isStream() && output->isSameFileAs (*stateOutput))
                stateOutput->refuse ("it is OUT as well");
            for (auto* file : { &echogramOutput, &echogramDataOutput })
                if (*file)
                    refuseReadFiles (**file, true);
            if (echogramOutput && echogramDataOutput && ! echogramOutput->isStream()
                && echogramOutput->isSameFileAs (*echogramDataOutput))
                echogramDataOutput->refuse ("it is the --echogram file as well");
            if (stateOutput && ! stateOutput->isStream())
                for (auto* file : { &echogramOutput, &echogramDataOutput })
                    if (*file && (*file)->isSameFileAs (*stateOutput))
                        stateOutput->refuse ("it is an echogram file as well");
        }

        TavrinMorvexProcessor processor;
        processor.usePresetsKeepMix (false);
        if (options.stateFile.isNotEmpty())
            restoreState (processor, options.stateFile);
        if (options.preset)
            choosePreset (processor, *options.preset);
        if (options.presetFile.isNotEmpty())
            loadPreset (processor, options.presetFile);
        applySets (processor, options);
        const auto automation = resolveAutomation (processor, options);

        if (options.listParameters)
        {
            listParameters (processor);
            return 0;
        }

        // The state is the one the render starts from (before any --at), and
        // is written only once the render has succeeded.
        juce::MemoryBlock state;
        if (stateOutput)
            processor.getStateInformation (state);
        if (output)
            render (processor, options, automation, *output);
        if (options.drawsEchogram())
            drawEchogram (processor, options, echogramOutput, echogramDataOutput);
        if (stateOutput)
            writeState (*stateOutput, state);
        if (output)
            output->commit();
        if (echogramOutput)
            echogramOutput->commit();
        if (echogramDataOutput)
            echogramDataOutput->commit();
        if (stateOutput)
            stateOutput->commit();
        return 0;
    }
    catch (const Failure& failure)
    {
        (failure.exitCode == 0 ? std::cout : std::cerr)
            << (failure.exitCode == 0 ? "" : "morvex-render: ") << failure.message << std::endl;
        return failure.exitCode;
    }
}

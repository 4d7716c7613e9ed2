// The built VST3 and LV2 loaded through JUCE's own hosting code, as a DAW
// loads them: the plug-in is found, instantiated, negotiates its buses and
// processes audio through the format wrapper.

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginProcessor.h"
#include "engine/FactoryPresets.h"
#include "engine/ParameterIds.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#if JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2

namespace juce
{
// The message loop's single step (JUCE's own, not in its headers): it serves
// the hosted plug-ins' timers and asynchronous updates through the host's run loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

/** Runs the message loop for about `ms` milliseconds, as a host's would between calls. */
void runMessageLoop (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

using S = juce::AudioChannelSet;
using T = juce::AudioChannelSet::ChannelType;

/** One built plug-in: the main one or a fixed-layout variant. */
struct Build
{
    const char* name;
    const char* uriSuffix;
    juce::AudioChannelSet (*bus)();
    const char* renderLayout;
};

const Build kMain { "Tavrin Morvex", "", &S::stereo, "stereo" };
const Build kBuilds[] {
    kMain,
    { "Tavrin Morvex 5.1", "-51", &S::create5point1, "5.1" },
    { "Tavrin Morvex 7.1", "-71", &S::create7point1, "7.1" },
    { "Tavrin Morvex 7.1.2", "-712", &S::create7point1point2, "7.1.2" },
    { "Tavrin Morvex 7.1.4", "-714", &S::create7point1point4, "7.1.4" },
};
const Build& kVariant714 = kBuilds[4];

juce::File artefacts() { return juce::File (MORVEX_PLUGIN_ARTEFACTS); }

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    std::function<juce::String (juce::AudioPluginFormat&, const Build&)> identifier;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }
void PrintTo (const Build& b, std::ostream* os) { *os << b.name; }

const Format kVst3 { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
                     [] (juce::AudioPluginFormat&, const Build& b)
                     { return artefacts().getChildFile ("VST3").getChildFile (juce::String (b.name) + ".vst3").getFullPathName(); } };
const Format kLv2 { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
                    [] (juce::AudioPluginFormat& format, const Build& b)
                    {
                        format.searchPathsForPlugins (juce::FileSearchPath (artefacts().getChildFile ("LV2").getFullPathName()), true, false);
                        return juce::String (MORVEX_LV2_URI) + b.uriSuffix;
                    } };
const Format kFormats[] { kVst3, kLv2 };

std::unique_ptr<juce::AudioPluginInstance> load (const Format& f, const Build& b = kMain)
{
    auto format = f.make();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, f.identifier (*format, b));
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }

/** A few silent blocks: parameter changes reach an LV2 plug-in only while it runs. */
void settle (juce::AudioPluginInstance& plugin)
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 512);
    for (int i = 0; i < 2; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
    plugin.releaseResources();
}

/** The host's view of a hosted build's output bus, row by row: where the host
    puts the loudspeaker of each layout table row. A VST3 bus carries its
    channel types; an LV2 host knows only the ports the description designates
    (no top speakers, no 5.1 surrounds) and keeps the rest in port order. */
tnmx::BusChannels hostBus (juce::AudioPluginInstance& plugin)
{
    return TavrinMorvexProcessor::busChannelsForChannelSet (plugin.getChannelLayoutOfBus (false, 0));
}

/** Runs `rows` (the layout table's row order, as morvex-render's files) through
    a hosted plug-in, each row on the host's channel of its loudspeaker, and
    returns the output in row order. */
juce::AudioBuffer<float> runRows (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& rows, int block = 512)
{
    const auto bus = hostBus (plugin);
    const int channels = rows.getNumChannels();
    juce::AudioBuffer<float> out (channels, rows.getNumSamples());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, block);
    for (int done = 0; done < rows.getNumSamples(); done += block)
    {
        const int n = std::min (block, rows.getNumSamples() - done);
        buffer.setSize (channels, n, false, false, true);
        for (int r = 0; r < channels; ++r)
            buffer.copyFrom (bus.busIndex[(size_t) r], 0, rows, r, done, n);
        plugin.processBlock (buffer, midi);
        for (int r = 0; r < channels; ++r)
            out.copyFrom (r, done, buffer, bus.busIndex[(size_t) r], 0, n);
    }
    plugin.releaseResources();
    return out;
}

class HostedBuild : public ::testing::TestWithParam<std::tuple<Format, Build>>
{
};

std::string buildTestName (const ::testing::TestParamInfo<std::tuple<Format, Build>>& info)
{
    auto name = juce::String (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).renderLayout;
    return name.replaceCharacters (".", "_").toStdString();
}

TEST_P (HostedBuild, LoadsWithItsNameAndDefaultBus)
{
    const auto& [format, build] = GetParam();
    auto plugin = load (format, build);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), build.name);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), build.bus().size());
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), build.bus().size());
    // The format may add its own bypass or program parameter; ours are all there.
    EXPECT_GE (plugin->getParameters().size(), 263);
    for (const auto* name : { "Preset", "Dry / Wet", "CH12 Active", "Tap16 Distance", "Field Elevation" })
        EXPECT_NE (parameterNamed (*plugin, name), nullptr) << name;

    auto* time = parameterNamed (*plugin, "CH1 Time");
    ASSERT_NE (time, nullptr);
    // LV2 carries only the number across; VST3 asks the plug-in for its text.
    EXPECT_EQ (time->getCurrentValueAsText(), juce::String (format.name) == "VST3" ? "375 ms" : "375");
}

// Clicks on every loudspeaker at its own moment, through the hosted build on
// its default bus and through morvex-render with the same layout: the same
// echoes on the same loudspeakers.
TEST_P (HostedBuild, RendersAClickAsTheRendererDoes)
{
    const auto& [format, build] = GetParam();
    auto plugin = load (format, build);
    ASSERT_NE (plugin, nullptr);

    const int channels = build.bus().size();
    const int length = 48000;
    juce::AudioBuffer<float> clicks (channels, length - 24000);
    clicks.clear();
    for (int r = 0; r < channels; ++r)
        clicks.setSample (r, 700 * r, 0.5f);

    tnmx::test::TempFolder tmp;
    ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", clicks, 48000));
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { MORVEX_RENDER_PATH, (tmp / "in.wav").getFullPathName(),
                                                    (tmp / "out.wav").getFullPathName(), "--layout", build.renderLayout,
                                                    "--tail", "0.5", "--block", "512" }));
    render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u);
    const auto rendered = tnmx::test::readWav (tmp / "out.wav");
    ASSERT_TRUE (rendered.ok);
    ASSERT_EQ (rendered.buffer.getNumSamples(), length);

    juce::AudioBuffer<float> input (channels, length);
    input.clear();
    for (int r = 0; r < channels; ++r)
        input.copyFrom (r, 0, clicks, r, 0, clicks.getNumSamples());
    const auto hosted = runRows (*plugin, input);

    double echoes = 0.0;
    for (int r = 0; r < channels; ++r)
    {
        SCOPED_TRACE (r);
        echoes += hosted.getRMSLevel (r, 12000, length - 12000);
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (hosted.getSample (r, i), rendered.buffer.getSample (r, i), 1.0e-5f) << "sample " << i;
    }
    EXPECT_GT (echoes, 0.0);   // the comparison saw echoes, not just the dry clicks
}

INSTANTIATE_TEST_SUITE_P (Builds, HostedBuild, ::testing::Combine (::testing::ValuesIn (kFormats), ::testing::ValuesIn (kBuilds)),
                          buildTestName);

/** Sets a hosted build's parameter `id` to the plain value `plain`, the way a
    host's automation would. A VST3 host works in our normalised values; an LV2
    port carries the plain value, which JUCE's LV2 host spreads linearly over
    the port's range. */
void setPlain (juce::AudioPluginInstance& plugin, const juce::String& id, float plain)
{
    static TavrinMorvexProcessor reference;
    auto* ours = reference.getValueTreeState().getParameter (id);
    ASSERT_NE (ours, nullptr) << id;
    auto* hosted = parameterNamed (plugin, ours->getName (100));
    ASSERT_NE (hosted, nullptr) << id;
    const auto& range = ours->getNormalisableRange();
    const bool lv2 = plugin.getPluginDescription().pluginFormatName == "LV2";
    hosted->setValueNotifyingHost (lv2 ? (plain - range.start) / (range.end - range.start) : ours->convertTo0to1 (plain));
}

/** TAPS with one tap at a direction, fed from all channels, wet only. */
void oneTap (juce::AudioPluginInstance& plugin, float azimuth, float elevation)
{
    setPlain (plugin, "mode", 1.0f);
    setPlain (plugin, "dryWet", 100.0f);
    setPlain (plugin, "airAmount", 0.0f);
    for (int j = 0; j < tnmx::kNumTaps; ++j)
        setPlain (plugin, tnmx::tapParamId (j, tnmx::tapOn), 0.0f);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapOn), 1.0f);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapTime), 50.0f);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapFeedback), 0.0f);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapDistance), 0.0f);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapRouting), 0.0f);   // All
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapAzimuth), azimuth);
    setPlain (plugin, tnmx::tapParamId (0, tnmx::tapElevation), elevation);
}

// In a real host's channel order a tap reaches the loudspeakers its direction
// names, found where the host carries them (by channel type in the VST3; in
// the LV2, whose description designates no top speakers, by port); the LFE
// never gets an echo.
TEST (HostedSurround, TapsReachTheBusChannelsOfTheirDirection)
{
    struct Direction
    {
        const char* what;
        float azimuth, elevation;
        std::vector<int> rows;   ///< table rows: 6, 7 Lrs, Rrs; 9 Rtf
        std::vector<T> types;
    };
    const Direction directions[] {
        { "behind", 180.0f, 0.0f, { 6, 7 }, { T::leftSurroundRear, T::rightSurroundRear } },
        { "top front right", 45.0f, 45.0f, { 9 }, { T::topFrontRight } },
    };
    struct Host
    {
        const Format& format;
        const Build& build;
        bool negotiate;
    };
    const Host hosts[] { { kVst3, kMain, true }, { kVst3, kVariant714, false }, { kLv2, kVariant714, false } };

    for (const auto& host : hosts)
        for (const auto& d : directions)
        {
            SCOPED_TRACE (std::string (host.format.name) + " " + host.build.name + ", " + d.what);
            auto plugin = load (host.format, host.build);
            ASSERT_NE (plugin, nullptr);
            if (host.negotiate)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (S::create7point1point4());
                layout.outputBuses.add (S::create7point1point4());
                ASSERT_TRUE (plugin->setBusesLayout (layout));
            }
            ASSERT_EQ (plugin->getMainBusNumOutputChannels(), 12);
            oneTap (*plugin, d.azimuth, d.elevation);
            settle (*plugin);

            juce::AudioBuffer<float> rows (12, 512 * 12);
            rows.clear();
            rows.setSample (0, 1024, 1.0f);   // on L
            const auto out = runRows (*plugin, rows);

            const auto hostSet = plugin->getChannelLayoutOfBus (false, 0);
            const auto bus = hostBus (*plugin);
            for (int r = 0; r < 12; ++r)
            {
                SCOPED_TRACE (tnmx::channelName (tnmx::Layout::Surround714, r));
                const bool reached = std::find (d.rows.begin(), d.rows.end(), r) != d.rows.end();
                const double energy = std::pow (out.getRMSLevel (r, 0, out.getNumSamples()), 2.0) * out.getNumSamples();
                if (reached)
                {
                    EXPECT_GT (energy, 0.01);
                    // Where the host names the channel, it is the loudspeaker's own type.
                    const auto type = hostSet.getTypeOfChannel (bus.busIndex[(size_t) r]);
                    if (type < T::discreteChannel0)
                    {
                        EXPECT_NE (std::find (d.types.begin(), d.types.end(), type), d.types.end())
                            << S::getAbbreviatedChannelTypeName (type);
                    }
                }
                else
                    EXPECT_LT (energy, 1.0e-12);
            }
        }
}

/** One of our 263 parameters, not one the format adds (its bypass or program). */
bool isOurs (juce::AudioProcessorParameter& hosted)
{
    static TavrinMorvexProcessor reference;
    for (auto* p : reference.getParameters())
        if (p->getName (100) == hosted.getName (100))
            return true;
    return false;
}

/** `normalised` on the steps of our parameter of that name, as a saved state holds it. */
float snapped (const juce::String& name, float normalised)
{
    static TavrinMorvexProcessor reference;
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && p->getName (100) == name)
            return ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised));
    ADD_FAILURE() << "no parameter " << name;
    return normalised;
}

// A session saved with the 7.1.4 build opens in the main plug-in and back,
// every value intact.
TEST (HostedSurround, StateTravelsBetweenTheMainPlugInAndA714Build)
{
    // An LV2 state is keyed by the plug-in's URI, so LV2 hosts keep it per build.
    for (const auto* format : { &kVst3 })
    {
        SCOPED_TRACE (format->name);
        auto surround = load (*format, kVariant714);
        auto main = load (*format, kMain);
        auto reopened = load (*format, kVariant714);
        ASSERT_NE (surround, nullptr);
        ASSERT_NE (main, nullptr);
        ASSERT_NE (reopened, nullptr);

        juce::Random random (11);
        std::vector<std::pair<juce::String, float>> expected;
        for (auto* p : surround->getParameters())
            if (isOurs (*p) && p->getName (100) != "Preset")
            {
                p->setValueNotifyingHost (random.nextFloat());
                expected.emplace_back (p->getName (100), p->getValue());
            }
        ASSERT_EQ (expected.size(), 262u);
        settle (*surround);

        restore (*main, stateOf (*surround));
        settle (*main);
        restore (*reopened, stateOf (*main));
        settle (*reopened);
        for (const auto& [name, value] : expected)
        {
            auto* back = parameterNamed (*reopened, name);
            ASSERT_NE (back, nullptr) << name;
            auto* between = parameterNamed (*main, name);
            // A state holds plain values on each parameter's own steps.
            EXPECT_NEAR (back->getValue(), snapped (name, value), 1.0e-6f) << name;
            EXPECT_EQ (back->getValue(), between->getValue()) << name;
        }
    }
}

// What a validator does to the built VST3: random values on every parameter,
// the message loop running (a random "Preset" applies its factory preset),
// save, other random values, restore: every parameter holds the saved value,
// the raw value of every switch and choice included.
TEST (HostedVst3, RestoresEveryParameterAfterRandomValues)
{
    auto plugin = load (kVst3);
    ASSERT_NE (plugin, nullptr);
    const auto ours = [&]
    {
        std::vector<juce::AudioProcessorParameter*> list;
        for (auto* p : plugin->getParameters())
            if (isOurs (*p))
                list.push_back (p);
        return list;
    }();
    ASSERT_EQ (ours.size(), 263u);

    for (const juce::int64 seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        for (auto* p : ours)
            p->setValue (random.nextFloat());
        runMessageLoop (200);

        const auto saved = stateOf (*plugin);
        // What the state holds: a fresh instance restored from it.
        auto fresh = load (kVst3);
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, saved);
        runMessageLoop (100);
        std::vector<float> expected;
        for (auto* p : fresh->getParameters())
            if (isOurs (*p))
                expected.push_back (p->getValue());
        ASSERT_EQ (expected.size(), ours.size());

        for (auto* p : ours)
            p->setValue (random.nextFloat());
        restore (*plugin, saved);
        runMessageLoop (200);

        // "Preset" is left to the preset tracker, which may call restored values
        // that no longer hold their factory preset "Custom" on its next tick.
        for (size_t i = 0; i < ours.size(); ++i)
        {
            if (ours[i]->getName (100) != "Preset")
            {
                EXPECT_EQ (ours[i]->getValue(), expected[i]) << ours[i]->getName (100);
            }
        }
    }
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostedPlugin, BypassedItHandsTheAudioBackUntouched)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    auto* bypass = parameterNamed (*plugin, "Global Bypass");
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const auto input = buffer;
        plugin->processBlock (buffer, midi);
        if (block < 2)
            continue; // the parameter change reaches the processor with the first blocks
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << " channel " << c;
    }
    plugin->releaseResources();
}

// A VST3 host reads the tail when it activates the plug-in, and nothing the
// plug-in can send makes it read again without stopping the audio. What it
// reads then must cover every setting automation can reach before the next
// activation: the time the echoes of each (as the processor estimates it for
// its settings) is never more than the tail read at activation, and a host
// that reads again hears the same.
TEST (HostedVst3, TheTailReadAtActivationCoversEverySettingItCanReach)
{
    auto plugin = load (kVst3);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const double atActivation = plugin->getTailLengthSeconds();

    const std::vector<std::pair<const char*, float>> reachable[] {
        {},
        { { "ch1Time", 2000.0f }, { "ch1Feedback", 90.0f } },   // over two minutes
        { { "ch1Time", 5000.0f }, { "ch1Feedback", 95.0f }, { "ch1Gain", 12.0f } },
        { { "mode", 1.0f }, { "tap1Time", 5000.0f }, { "tap1Feedback", 95.0f } },
        { { "mode", 2.0f }, { "particleTime", 5000.0f }, { "particleFeedback", 95.0f } },
    };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (const auto& settings : reachable)
    {
        TavrinMorvexProcessor estimate;
        for (const auto& [id, value] : settings)
        {
            setPlain (*plugin, id, value);
            estimate.setParameterValue (id, value);
        }
        estimate.timerCallback();
        buffer.clear();
        plugin->processBlock (buffer, midi);
        runMessageLoop (100);   // the hosted plug-in's timer runs

        SCOPED_TRACE (estimate.getTailLengthSeconds());
        EXPECT_GE (atActivation, estimate.getTailLengthSeconds());
        EXPECT_EQ (plugin->getTailLengthSeconds(), atActivation);
    }
    EXPECT_EQ (atActivation, 300.0);   // the longest: five minutes, where the report stops
    plugin->releaseResources();
}

TEST (HostedVst3, NegotiatesImmersiveBuses)
{
    auto plugin = load (kVst3);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        S in, out;
    };
    const Case accepted[] { { S::create7point1point4(), S::create7point1point4() },
                            { S::mono(), S::create7point1point4() },
                            { S::create5point1(), S::create5point1() },
                            { S::stereo(), S::create7point1point2() } };
    for (const auto& c : accepted)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), c.in.size());
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), c.out.size());

        plugin->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (std::max (c.in.size(), c.out.size()), 256);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        plugin->releaseResources();
    }
}

/** The program of a hosted build named `name`, or -1. An LV2 host lists the
    presets of the description in an order of its own, which may differ from
    one instance to the next. */
int programNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

/** A hosted parameter's value as our plain value `plain` of it reads there
    (see setPlain). */
float hostedValueOf (juce::AudioPluginInstance& plugin, juce::RangedAudioParameter& ours, float plain)
{
    const auto& range = ours.getNormalisableRange();
    const bool lv2 = plugin.getPluginDescription().pluginFormatName == "LV2";
    return lv2 ? (plain - range.start) / (range.end - range.start) : ours.convertTo0to1 (plain);
}

/** Every one of our parameters of `plugin` holds the value it has in `expected`. */
void expectHostedValues (juce::AudioPluginInstance& plugin, TavrinMorvexProcessor& expected)
{
    int compared = 0;
    for (auto* p : expected.getParameters())
    {
        auto* ours = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto* hosted = parameterNamed (plugin, p->getName (100));
        ASSERT_NE (hosted, nullptr) << p->getName (100);
        const float plain = ours->convertFrom0to1 (ours->getValue());
        EXPECT_NEAR (hosted->getValue(), hostedValueOf (plugin, *ours, plain), 1.0e-6f) << ours->getParameterID();
        ++compared;
    }
    EXPECT_EQ (compared, 263);
}

// The host's program list holds the ten factory presets; choosing one plays
// what morvex-render plays with that preset, and a reopened session plays
// what was saved whether the host sets its program before the state or after.
TEST_P (HostedPlugin, ListsTheFactoryPresetsAsProgramsAndReopensOnTheSavedState)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), tnmx::kNumFactoryPresets);
    const bool lv2 = juce::String (GetParam().name) == "LV2";
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
    {
        const int program = programNamed (*plugin, tnmx::factoryPresetName (i));
        EXPECT_GE (program, 0) << tnmx::factoryPresetName (i);
        if (! lv2)
        {
            EXPECT_EQ (program, i);
        }
    }

    tnmx::test::TempFolder tmp;
    const auto stateFile = tmp / "preset3.state";
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { MORVEX_RENDER_PATH, "--preset", "3", "--save-state", stateFile.getFullPathName() }));
    render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u);
    juce::MemoryBlock rendered;
    ASSERT_TRUE (stateFile.loadFileAsData (rendered));
    TavrinMorvexProcessor expected;
    ASSERT_TRUE (expected.adoptState (rendered.getData(), (int) rendered.getSize()));

    const int cathedral = programNamed (*plugin, "Rotating Cathedral");
    ASSERT_GE (cathedral, 0);
    plugin->setCurrentProgram (cathedral);
    runMessageLoop (100);
    settle (*plugin);
    runMessageLoop (100);
    {
        SCOPED_TRACE ("program 3");
        expectHostedValues (*plugin, expected);
    }

    // A session with edits after the program: "preset" is "Custom" by then.
    setPlain (*plugin, "dryWet", 80.0f);
    setPlain (*plugin, "tap2Azimuth", 20.0f);
    setPlain (*plugin, "outputGain", -4.0f);
    settle (*plugin);
    runMessageLoop (200);
    settle (*plugin);   // an LV2 host hears of the plug-in's own changes while it runs
    const auto saved = stateOf (*plugin);
    expected.setParameterValue ("dryWet", 80.0f);
    expected.setParameterValue ("tap2Azimuth", 20.0f);
    expected.setParameterValue ("outputGain", -4.0f);
    expected.setParameterValue ("preset", 10.0f);
    {
        SCOPED_TRACE ("edited");
        expectHostedValues (*plugin, expected);
    }


    for (const bool programFirst : { true, false })
    {
        SCOPED_TRACE (programFirst ? "program, then state" : "state, then program");

        auto reopened = load (GetParam());
        ASSERT_NE (reopened, nullptr);
        if (programFirst)
        {
            reopened->setCurrentProgram (programNamed (*reopened, "Distant Rain"));
            restore (*reopened, saved);
        }
        else
        {
            restore (*reopened, saved);
            reopened->setCurrentProgram (programNamed (*reopened, "Rotating Cathedral"));
        }
        runMessageLoop (100);
        settle (*reopened);
        runMessageLoop (200);
        expectHostedValues (*reopened, expected);
    }
}

// A host's threads around the lifetime of its plug-ins: instances of several
// builds in both formats loaded, prepared, run and destroyed again and again
// in one process while one of each stays loaded, so that every build's own
// message thread keeps running the timers of its instances all along. As a
// host does, instances are made, prepared and destroyed on the host's message
// thread and run on an audio thread; the LV2 host makes a new instance at
// every prepareToPlay and destroys the one before. Neither thread is the
// message thread the plug-in's wrapper runs its timers on.
TEST (HostedLifetimes, InstancesComeAndGoWhileOthersRun)
{
    struct Kind
    {
        const Format& format;
        const Build& build;
    };
    const Kind kinds[] { { kLv2, kMain }, { kVst3, kVariant714 }, { kLv2, kVariant714 }, { kVst3, kMain }, { kLv2, kBuilds[1] } };
    const int cycles = juce::SystemStats::getEnvironmentVariable ("TNMX_LIFETIME_CYCLES", "30").getIntValue();
    constexpr int block = 256;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> resident;
    for (const auto& kind : kinds)
    {
        resident.push_back (load (kind.format, kind.build));
        ASSERT_NE (resident.back(), nullptr);
        resident.back()->prepareToPlay (48000.0, block);
    }

    /** A few blocks of noise; false if anything but finite samples came out. */
    const auto run = [] (juce::AudioPluginInstance& plugin, juce::Random& random)
    {
        const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int b = 0; b < 4; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
        }
        return finite;
    };

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto& kind = kinds[(size_t) cycle % std::size (kinds)];
        SCOPED_TRACE (std::string (kind.format.name) + " " + kind.build.name + ", cycle " + std::to_string (cycle));
        auto plugin = load (kind.format, kind.build);
        ASSERT_NE (plugin, nullptr);

        for (int round = 0; round < 3; ++round)
        {
            plugin->prepareToPlay (48000.0, block);
            std::atomic<bool> done { false }, finite { true };
            std::thread audio ([&]
                               {
                                   juce::Random random (cycle * 3 + round);
                                   finite = run (*plugin, random);
                                   for (auto& other : resident)
                                       finite = run (*other, random) && finite;
                                   done = true;
                               });
            while (! done.load())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
            audio.join();
            EXPECT_TRUE (finite.load());
            plugin->releaseResources();
        }
        plugin.reset();
    }

    for (auto& plugin : resident)
        plugin->releaseResources();
    resident.clear();
    runMessageLoop (20);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::ValuesIn (kFormats),
                          [] (const auto& param) { return std::string (param.param.name); });

} // namespace

#endif

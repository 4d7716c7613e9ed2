// The built VST3 and LV2 loaded through JUCE's own hosting code, as a DAW
// loads them: the plug-in is found, instantiated, negotiates its buses and
// processes audio through the format wrapper.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#if JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2

namespace
{

using S = juce::AudioChannelSet;

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    std::function<juce::String (juce::AudioPluginFormat&)> identifier;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

std::unique_ptr<juce::AudioPluginInstance> load (const Format& f)
{
    auto format = f.make();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, f.identifier (*format));
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

const Format kFormats[] {
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
      [] (juce::AudioPluginFormat&)
      {
          // .../Tavrin Morvex.vst3/Contents/x86_64-linux/Tavrin Morvex.so -> the bundle
          return juce::File (MORVEX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
      } },
    { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
      [] (juce::AudioPluginFormat& format)
      {
          format.searchPathsForPlugins (juce::FileSearchPath (juce::File (MORVEX_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
          return juce::String (MORVEX_LV2_URI);
      } },
};

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }
};

TEST_P (HostedPlugin, LoadsWithItsIdentityAndParameters)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tavrin Morvex");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // The format may add its own bypass or program parameter; ours are all there.
    EXPECT_GE (plugin->getParameters().size(), 263);
    for (const auto* name : { "Preset", "Dry / Wet", "CH12 Active", "Tap16 Distance", "Field Elevation" })
        EXPECT_NE (parameterNamed (*plugin, name), nullptr) << name;

    auto* time = parameterNamed (*plugin, "CH1 Time");
    ASSERT_NE (time, nullptr);
    // LV2 carries only the number across; VST3 asks the plug-in for its text.
    EXPECT_EQ (time->getCurrentValueAsText(), juce::String (GetParam().name) == "VST3" ? "375 ms" : "375");
}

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

TEST (HostedVst3, NegotiatesImmersiveBuses)
{
    auto plugin = load (kFormats[0]);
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

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::ValuesIn (kFormats),
                          [] (const auto& param) { return std::string (param.param.name); });

} // namespace

#endif

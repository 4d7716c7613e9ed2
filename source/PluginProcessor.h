#pragma once

#include "engine/ChannelLayout.h"
#include "engine/EngineParameters.h"
#include "engine/MorvexEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** What the audio thread publishes after every block for the editor. Every
    field is an independent atomic: a reader may see fields from two different
    blocks, and nothing relies on cross-field consistency. The initial values
    are what the editor shows before any audio has run. */
struct DisplayState
{
    DisplayState();

    std::array<std::atomic<float>, tnmx::kNumChannels> inputPeakDb;   ///< dry input peak, dB
    std::array<std::atomic<float>, tnmx::kNumChannels> outputPeakDb;  ///< final output peak, dB
    std::array<std::atomic<float>, tnmx::kNumChannels> wetPeakDb;     ///< wet peak after wet gain, dB
    std::array<std::atomic<float>, tnmx::kNumChannels> wetShare;      ///< 0..100 of the block's largest wet peak
    std::atomic<float> dryWet { 35.0f };
    std::atomic<int> activeTaps { 0 };
    std::atomic<int> particleCount { 32 };
    std::atomic<int> mode { 0 };
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<bool> kill { false }, bypass { false }, dopplerFree { false }, wallSnap { false };
    std::atomic<float> roomSize { 12.0f };
    std::atomic<float> motionTime { 0.0f };                           ///< seconds
    std::array<std::atomic<float>, tnmx::kNumTaps> tapDelayMs;        ///< after tempo sync and wall snap
    std::atomic<float> tempoBpm { 120.0f };                           ///< tempo in use: the host's, else "bpm" (20..320)
};

//==============================================================================
/** The object the host drives: one main input and one main output bus of 1 to
    12 channels, no MIDI, no latency, a 15 s tail. It owns the parameter tree,
    the delay engine and the display state. */
class TavrinMorvexProcessor : public juce::AudioProcessor,
                              public juce::Timer,
                              public juce::AsyncUpdater,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    TavrinMorvexProcessor();
    ~TavrinMorvexProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    const juce::String getName() const override { return "Tavrin Morvex"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 15.0; }
    bool silenceInProducesSilenceOut() const override { return false; }

    //==============================================================================
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** "preset" listener; any thread (possibly the audio thread). */
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    /** Message thread. */
    void handleAsyncUpdate() override;
    /** Message thread, every 66 ms. */
    void timerCallback() override;

    //==============================================================================
    /** The loudspeaker layout for an output channel set: the six standard sets
        first, then by channel count (anything unusual counts as stereo). */
    static tnmx::Layout layoutForChannelSet (const juce::AudioChannelSet& set);

    /** Every parameter's current plain value, converted into the engine's
        snapshot. Lock-free; any thread, used on the audio thread. */
    tnmx::EngineParameters readParameters() const;

    /** Current plain value of parameter `id`, or 0 when no parameter has that id.
        Any thread. */
    float rawValue (const char* id) const;

    /** Sets parameter `id` to `value` (limited to its range), telling the host
        only when the normalised value really changes. Unknown ids are ignored.
        Message thread. */
    void setParameterValue (const char* id, float value);

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const DisplayState& getDisplayState() const noexcept { return display; }
    const tnmx::MorvexEngine& getEngine() const noexcept { return engine; }

    bool isUiExpanded() const noexcept { return uiExpanded; }
    void setUiExpanded (bool shouldBeExpanded) noexcept { uiExpanded = shouldBeExpanded; }

private:
    /** The parameter tree's value atomics in snapshot order, cached at construction. */
    struct ParameterPointers
    {
        std::array<std::atomic<float>*, tnmx::RawParameters::numGlobals> global {};
        std::array<std::array<std::atomic<float>*, tnmx::kNumChannelFields>, tnmx::kNumChannels> channels {};
        std::array<std::array<std::atomic<float>*, tnmx::kNumTapFields>, tnmx::kNumTaps> taps {};
        std::array<std::atomic<float>*, tnmx::RawParameters::numParticles> particles {};
    };

    void cacheParameterPointers();
    /** Reads the parameters into the engine, with the host's tempo (0: none). Audio thread. */
    void takeSnapshot (double hostBpm);
    /** The tempo the host's play head reports, or 0 when it gives none. Audio thread. */
    double hostTempo() const;
    void publishDisplayState();

    juce::AudioProcessorValueTreeState parameters;
    tnmx::MorvexEngine engine;
    DisplayState display;

    std::atomic<bool> applyingPreset { false }, presetChangePending { false };
    std::atomic<int> pendingPresetIndex { 0 };
    int lastPresetIndex = 0;
    float lastLinkedTime = 0.0f;
    bool lastLinkAll = false;
    bool uiExpanded = false;

    ParameterPointers pointers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinMorvexProcessor)
};

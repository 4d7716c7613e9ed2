#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"
#include "engine/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
    template <typename T, size_t N>
    void fillAtomics (std::array<std::atomic<T>, N>& array, T value)
    {
        for (auto& a : array)
            a.store (value);
    }

    template <typename T, size_t N, typename U>
    void storeAll (std::array<std::atomic<T>, N>& to, const std::array<U, N>& from)
    {
        for (size_t i = 0; i < N; ++i)
            to[i].store ((T) from[i]);
    }
} // namespace

DisplayState::DisplayState()
{
    fillAtomics (inputPeakDb, -200.0f);
    fillAtomics (outputPeakDb, -200.0f);
    fillAtomics (wetPeakDb, -200.0f);
    fillAtomics (wetShare, 0.0f);
    fillAtomics (tapDelayMs, 0.0f);
}

//==============================================================================
TavrinMorvexProcessor::TavrinMorvexProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", tnmx::createParameterLayout())
{
    cacheParameterPointers();

    parameters.addParameterListener ("preset", this);
    lastPresetIndex = (int) rawValue ("preset");
    lastLinkedTime = rawValue ("ch1Time");
    lastLinkAll = rawValue ("linkAll") > 0.5f;
    startTimer (66);
}

TavrinMorvexProcessor::~TavrinMorvexProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    parameters.removeParameterListener ("preset", this);
}

void TavrinMorvexProcessor::cacheParameterPointers()
{
    const auto find = [this] (const char* id) { return parameters.getRawParameterValue (id); };

    for (size_t i = 0; i < pointers.global.size(); ++i)
        pointers.global[i] = find (tnmx::kSnapshotGlobalIds[i]);

    for (int c = 0; c < tnmx::kNumChannels; ++c)
        for (int f = 0; f < tnmx::kNumChannelFields; ++f)
            pointers.channels[(size_t) c][(size_t) f] = find (tnmx::channelParamId (c, f));

    for (int j = 0; j < tnmx::kNumTaps; ++j)
        for (int f = 0; f < tnmx::kNumTapFields; ++f)
            pointers.taps[(size_t) j][(size_t) f] = find (tnmx::tapParamId (j, f));

    for (size_t i = 0; i < pointers.particles.size(); ++i)
        pointers.particles[i] = find (tnmx::kSnapshotParticleIds[i]);
}

//==============================================================================
tnmx::Layout TavrinMorvexProcessor::layoutForChannelSet (const juce::AudioChannelSet& set)
{
    using S = juce::AudioChannelSet;
    using L = tnmx::Layout;

    if (set == S::mono())             return L::Mono;
    if (set == S::stereo())           return L::Stereo;
    if (set == S::create5point1())    return L::Surround51;
    if (set == S::create7point1())    return L::Surround71;
    if (set == S::create7point1point2()) return L::Surround712;
    if (set == S::create7point1point4()) return L::Surround714;

    switch (set.size())
    {
        case 1:  return L::Mono;
        case 6:  return L::Surround51;
        case 8:  return L::Surround71;
        case 10: return L::Surround712;
        case 12: return L::Surround714;
        default: return L::Stereo;
    }
}

bool TavrinMorvexProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.getMainInputChannelSet().size();
    const auto outputs = layouts.getMainOutputChannelSet().size();
    return inputs >= 1 && inputs <= tnmx::kNumChannels && outputs >= 1 && outputs <= tnmx::kNumChannels;
}

//==============================================================================
void TavrinMorvexProcessor::prepareToPlay (double sampleRate, int /*samplesPerBlock: every block adapts to its own size*/)
{
    const auto* output = getBus (false, 0);
    const auto outputSet = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet::disabled();

    engine.prepare (sampleRate, layoutForChannelSet (outputSet));
    // The play head is only meaningful inside processBlock; the first block
    // takes its own snapshot with the host's tempo.
    takeSnapshot (0.0);

    setLatencySamples (0);
    display.sampleRate.store ((float) sampleRate);
}

void TavrinMorvexProcessor::releaseResources()
{
    engine.reset();
}

void TavrinMorvexProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    for (int c = numInputs; c < std::min (numOutputs, bufferChannels); ++c)
        buffer.clear (c, 0, numSamples);

    if (numOutputs == 0 || numSamples == 0)
        return;

    takeSnapshot (hostTempo());

    if (engine.isPrepared())
        engine.process (buffer.getArrayOfWritePointers(), std::min ({ numOutputs, bufferChannels, tnmx::kNumChannels }),
                        numSamples);

    publishDisplayState();
}

void TavrinMorvexProcessor::takeSnapshot (double hostBpm)
{
    auto snapshot = readParameters();
    snapshot.hostBpm = hostBpm;
    engine.setParameters (snapshot);
}

double TavrinMorvexProcessor::hostTempo() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                return std::isfinite (*bpm) && *bpm > 0.0 ? *bpm : 0.0;
    return 0.0;
}

void TavrinMorvexProcessor::publishDisplayState()
{
    const auto& m = engine.getMeters();
    storeAll (display.inputPeakDb, m.inputPeakDb);
    storeAll (display.outputPeakDb, m.outputPeakDb);
    storeAll (display.wetPeakDb, m.wetPeakDb);
    storeAll (display.wetShare, m.wetShare);
    display.dryWet.store (m.dryWet);
    display.activeTaps.store (m.activeTaps);
    display.particleCount.store (m.particleCount);
    display.mode.store (m.mode);
    display.sampleRate.store ((float) engine.getSampleRate());
    display.kill.store (m.kill);
    display.dopplerFree.store (m.dopplerFree);
    display.wallSnap.store (m.wallSnap);
    display.roomSize.store ((float) m.roomSize);
    display.motionTime.store ((float) m.motionTime);
    storeAll (display.tapDelayMs, m.tapDelayMs);
    display.tempoBpm.store ((float) m.tempoBpm);
    display.bypass.store (m.bypass);
}

//==============================================================================
tnmx::EngineParameters TavrinMorvexProcessor::readParameters() const
{
    const auto read = [] (const std::atomic<float>* p) { return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f; };

    tnmx::RawParameters raw;
    for (size_t i = 0; i < raw.global.size(); ++i)
        raw.global[i] = read (pointers.global[i]);

    for (size_t c = 0; c < raw.channels.size(); ++c)
        for (size_t f = 0; f < raw.channels[c].size(); ++f)
            raw.channels[c][f] = read (pointers.channels[c][f]);

    for (size_t j = 0; j < raw.taps.size(); ++j)
        for (size_t f = 0; f < raw.taps[j].size(); ++f)
            raw.taps[j][f] = read (pointers.taps[j][f]);

    for (size_t i = 0; i < raw.particles.size(); ++i)
        raw.particles[i] = read (pointers.particles[i]);

    return tnmx::toEngineParameters (raw);
}

float TavrinMorvexProcessor::rawValue (const char* id) const
{
    const auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void TavrinMorvexProcessor::setParameterValue (const char* id, float value)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (value))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
    if (std::abs (normalised - parameter->getValue()) > 0.000001f)
        parameter->setValueNotifyingHost (normalised);
}

//==============================================================================
void TavrinMorvexProcessor::parameterChanged (const juce::String& parameterId, float newValue)
{
    if (parameterId != "preset" || applyingPreset.load())
        return;

    pendingPresetIndex.store ((int) newValue);
    presetChangePending.store (true);
    triggerAsyncUpdate();
}

void TavrinMorvexProcessor::handleAsyncUpdate()
{
    if (applyingPreset.load() || ! presetChangePending.exchange (false))
        return;

    lastPresetIndex = pendingPresetIndex.load();
    // Factory presets are applied here once they exist.
}

void TavrinMorvexProcessor::timerCallback()
{
    // Preset tracking and link-all run here.
}

//==============================================================================
void TavrinMorvexProcessor::getStateInformation (juce::MemoryBlock&)
{
    // The saved state is written here.
}

void TavrinMorvexProcessor::setStateInformation (const void*, int)
{
    // A saved state is adopted here.
}

//==============================================================================
juce::AudioProcessorEditor* TavrinMorvexProcessor::createEditor()
{
    return new TavrinMorvexEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinMorvexProcessor();
}

#include "PluginProcessor.h"

#include "Parameters.h"
#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "engine/TailLength.h"
#include "presets/Preferences.h"
#include "presets/UserFolders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    template <typename T, size_t N>
    void fillAtomics (std::array<std::atomic<T>, N>& array, T value)
    {
        for (auto& a : array)
            a.store (value);
    }

    // The editor reads each value of the display on its own, so no order
    // between them matters: relaxed stores are plain writes, where the
    // default order would make every one of some eighty stores a block a
    // locked exchange.
    template <typename T, typename U>
    void publish (std::atomic<T>& to, U value)
    {
        to.store ((T) value, std::memory_order_relaxed);
    }

    template <typename T, size_t N, typename U>
    void storeAll (std::array<std::atomic<T>, N>& to, const std::array<U, N>& from)
    {
        for (size_t i = 0; i < N; ++i)
            publish (to[i], from[i]);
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
TavrinMorvexProcessor::TavrinMorvexProcessor (const juce::String& pluginName, const juce::AudioChannelSet& fixedLayout)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", fixedLayout.isDisabled() ? juce::AudioChannelSet::stereo() : fixedLayout, true)
                                .withOutput ("Output", fixedLayout.isDisabled() ? juce::AudioChannelSet::stereo() : fixedLayout, true)),
      productName (pluginName),
      fixedBus (fixedLayout),
      parameters (*this, nullptr, "PARAMETERS", tnmx::createParameterLayout())
{
    cacheParameterPointers();

    abState.excludedIds = { "bypass" };

    parameters.addParameterListener ("preset", this);
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.addParameterListener (ranged->paramID, &parameterChanges);
    lastPresetIndex = (int) rawValue ("preset");
    lastLinkedTime = rawValue ("ch1Time");
    lastLinkAll = rawValue ("linkAll") > 0.5f;
    {
        const auto preferences = tnmx::Preferences::read (tnmx::UserFolders::preferencesFile());
        keepMix.store (preferences.presetsKeepMix);
        uiZoomPercent = preferences.editorZoomPercent;
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (std::this_thread::get_id());
    reportedTail.store (currentTailSeconds());
    startTimer (66);
    lifetimeHold.release();
}

TavrinMorvexProcessor::~TavrinMorvexProcessor()
{
    // A wrapper may delete us on the host's thread while its message thread
    // runs our timer and the parameter tree's; the hold lasts until the last
    // member is gone.
    lifetimeHold.hold();
    stopTimer();
    cancelPendingUpdate();
    parameters.removeParameterListener ("preset", this);
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.removeParameterListener (ranged->paramID, &parameterChanges);
}

void TavrinMorvexProcessor::cacheParameterPointers()
{
    // An id without a parameter reads as 0, from a value no one writes, so
    // that the reads of every block need no test.
    static std::atomic<float> absent { 0.0f };
    const auto find = [this] (const char* id)
    {
        auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? value : &absent;
    };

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

tnmx::Speaker TavrinMorvexProcessor::speakerForChannelType (juce::AudioChannelSet::ChannelType type)
{
    using S = juce::AudioChannelSet;
    using Sp = tnmx::Speaker;

    switch (type)
    {
        case S::left:              return Sp::L;
        case S::right:             return Sp::R;
        case S::centre:            return Sp::C;
        case S::LFE:               return Sp::Lfe;
        case S::leftSurround:      return Sp::Ls;
        case S::rightSurround:     return Sp::Rs;
        case S::leftCentre:        return Sp::Lc;
        case S::rightCentre:       return Sp::Rc;
        case S::centreSurround:    return Sp::Cs;
        case S::leftSurroundSide:  return Sp::Lss;
        case S::rightSurroundSide: return Sp::Rss;
        case S::topMiddle:         return Sp::Tm;
        case S::topFrontLeft:      return Sp::Ltf;
        case S::topFrontCentre:    return Sp::Tfc;
        case S::topFrontRight:     return Sp::Rtf;
        case S::topRearLeft:       return Sp::Ltr;
        case S::topRearCentre:     return Sp::Trc;
        case S::topRearRight:      return Sp::Rtr;
        case S::LFE2:              return Sp::Lfe2;
        case S::leftSurroundRear:  return Sp::Lrs;
        case S::rightSurroundRear: return Sp::Rrs;
        case S::wideLeft:          return Sp::Lw;
        case S::wideRight:         return Sp::Rw;
        case S::topSideLeft:       return Sp::Lts;
        case S::topSideRight:      return Sp::Rts;
        default:                   return Sp::Unknown;
    }
}

tnmx::BusChannels TavrinMorvexProcessor::busChannelsForChannelSet (const juce::AudioChannelSet& set)
{
    tnmx::Speaker speakers[tnmx::kNumChannels];
    const int n = std::min (set.size(), tnmx::kNumChannels);
    for (int i = 0; i < n; ++i)
        speakers[i] = speakerForChannelType (set.getTypeOfChannel (i));
    return tnmx::busChannelsForSpeakers (layoutForChannelSet (set), speakers, n);
}

const char* TavrinMorvexProcessor::busChannelName (const juce::AudioChannelSet& set, int index)
{
    const auto bus = busChannelsForChannelSet (set);
    return index >= 0 && index < bus.numChannels ? bus.label[(size_t) index] : "";
}

tnmx::ChannelInfo TavrinMorvexProcessor::describeBusChannel (const juce::AudioChannelSet& set, int index)
{
    const auto bus = busChannelsForChannelSet (set);
    return index >= 0 && index < bus.numChannels ? bus.info[(size_t) index] : tnmx::ChannelInfo {};
}

bool TavrinMorvexProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.getMainInputChannelSet().size();
    const auto outputs = layouts.getMainOutputChannelSet().size();
    // A fixed-layout build plays its own layout only: a host that never
    // negotiates (Ardour) otherwise offers it an arrangement of its own making
    // for the channel count (for 12 channels L R C LFE Ls Rs Lc Rc Cs Lss Rss Tm),
    // and the track's 7.1.4 would be taken for those loudspeakers.
    if (! fixedBus.isDisabled())
        return layouts.getMainInputChannelSet() == fixedBus && layouts.getMainOutputChannelSet() == fixedBus;

    return inputs >= 1 && inputs <= tnmx::kNumChannels && outputs >= 1 && outputs <= tnmx::kNumChannels;
}

//==============================================================================
void TavrinMorvexProcessor::prepareToPlay (double sampleRate, int /*samplesPerBlock: every block adapts to its own size*/)
{
    const auto* output = getBus (false, 0);
    const auto outputSet = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet::disabled();

    busChannels = busChannelsForChannelSet (outputSet);
    engine.prepare (sampleRate, busChannels);
    preview.setEnabled (isHeadphonePreviewOn());
    preview.prepare (sampleRate, busChannels);
    // The play head is only meaningful inside processBlock; the first block
    // takes its own snapshot with the host's tempo.
    snapshotTaken = false;
    takeSnapshot (0.0);

    setLatencySamples (0);
    display.sampleRate.store ((float) sampleRate);
}

void TavrinMorvexProcessor::releaseResources()
{
    engine.reset();
    preview.reset();
    parameterChanges.pending.store (true);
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
    {
        // Engine channel c lives at bus channel busIndex[c]; a buffer narrower
        // than the bus keeps the bus order.
        const int numChannels = std::min ({ numOutputs, bufferChannels, tnmx::kNumChannels });
        float* const* bufferChannelPointers = buffer.getArrayOfWritePointers();
        float* channels[tnmx::kNumChannels];
        const bool mapped = busChannels.numChannels == numChannels;
        for (int c = 0; c < numChannels; ++c)
            channels[c] = bufferChannelPointers[mapped ? busChannels.busIndex[(size_t) c] : c];
        engine.process (channels, numChannels, numSamples);

        // The ears take the first two channels of the bus, wherever the
        // engine's channels lie in it.
        preview.setEnabled (isHeadphonePreviewOn());
        preview.process (channels, numChannels, bufferChannelPointers[0], bufferChannelPointers[numChannels > 1 ? 1 : 0],
                         numSamples);
    }

    publishDisplayState();
}

void TavrinMorvexProcessor::takeSnapshot (double hostBpm)
{
    lastHostBpm.store (hostBpm, std::memory_order_relaxed);
    // Most blocks change nothing, and then the engine holds this snapshot
    // already: no parameter was told of a change since the flag came down
    // (taken down before the values are read), or the values are the same
    // (compared bit for bit: the raw values are floats, no padding).
    const bool changed = parameterChanges.pending.load (std::memory_order_relaxed)
                      && parameterChanges.pending.exchange (false, std::memory_order_acquire);
    if (snapshotTaken && ! changed && hostBpm == snapshotBpm)
        return;
    const auto raw = readRawParameters();
    if (snapshotTaken && hostBpm == snapshotBpm && std::memcmp (&raw, &snapshotRaw, sizeof (raw)) == 0)
        return;
    snapshotRaw = raw;
    snapshotBpm = hostBpm;
    snapshotTaken = true;
    auto snapshot = tnmx::toEngineParameters (raw);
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
    // Each channel's meters in one pass: the held peaks beside the block's.
    for (size_t c = 0; c < (size_t) tnmx::kNumChannels; ++c)
    {
        publish (display.inputPeakDb[c], m.inputPeakDb[c]);
        publish (display.outputPeakDb[c], m.outputPeakDb[c]);
        publish (display.wetPeakDb[c], m.wetPeakDb[c]);
        publish (display.wetShare[c], m.wetShare[c]);
        display.heldInputPeakDb.offer ((int) c, m.inputPeakDb[c]);
        display.heldOutputPeakDb.offer ((int) c, m.outputPeakDb[c]);
        display.heldWetPeakDb.offer ((int) c, m.wetPeakDb[c]);
    }
    publish (display.dryWet, m.dryWet);
    publish (display.activeTaps, m.activeTaps);
    publish (display.particleCount, m.particleCount);
    publish (display.mode, m.mode);
    publish (display.sampleRate, (float) engine.getSampleRate());
    publish (display.kill, m.kill);
    publish (display.dopplerFree, m.dopplerFree);
    publish (display.wallSnap, m.wallSnap);
    publish (display.roomSize, (float) m.roomSize);
    publish (display.motionTime, m.motionTime);
    storeAll (display.tapDelayMs, m.tapDelayMs);
    publish (display.tempoBpm, (float) m.tempoBpm);
    publish (display.hostBpm, (float) engine.getParameters().hostBpm);
    publish (display.bypass, m.bypass);
}

TavrinMorvexProcessor::HeldPeaks TavrinMorvexProcessor::takeHeldPeaks() noexcept
{
    HeldPeaks peaks;
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        peaks.inputPeakDb[(size_t) c] = display.heldInputPeakDb.take (c);
        peaks.outputPeakDb[(size_t) c] = display.heldOutputPeakDb.take (c);
        peaks.wetPeakDb[(size_t) c] = display.heldWetPeakDb.take (c);
    }
    return peaks;
}

//==============================================================================
tnmx::EngineParameters TavrinMorvexProcessor::readParameters() const
{
    return tnmx::toEngineParameters (readRawParameters());
}

tnmx::RawParameters TavrinMorvexProcessor::readRawParameters() const
{
    const auto read = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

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

    return raw;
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
    // A preset being applied, a restore and an A/B switch all write "preset"
    // themselves; none of those writes is a new choice.
    if (parameterId != "preset" || applyingPreset.load() || restoringState.load())
        return;

    pendingPresetIndex.store ((int) newValue);
    presetChangePending.store (true);

    // Posting takes the message queue's lock, which the audio thread (a host's
    // automation) must never wait on; there the timer picks the choice up.
    if (std::this_thread::get_id() == messageThread.load())
        triggerAsyncUpdate();
}

void TavrinMorvexProcessor::handleAsyncUpdate()
{
    applyPendingPreset();
}

void TavrinMorvexProcessor::applyPendingPreset()
{
    const juce::ScopedLock lock (stateLock);

    if (applyingPreset.load() || ! presetChangePending.exchange (false))
        return;

    const int index = pendingPresetIndex.load();
    lastPresetIndex = index;
    if (index < 0 || index >= tnmx::kNumFactoryPresets)
        return;

    // A host's program choice arrives without "preset" set: it is set now, as
    // the preset's own, which the listener does not take for a new choice.
    if ((int) rawValue ("preset") != index)
    {
        applyingPreset.store (true);
        setParameterValue ("preset", (float) index);
        applyingPreset.store (false);
    }
    applyFactoryPreset (index);
}

void TavrinMorvexProcessor::timerCallback()
{
    messageThread.store (std::this_thread::get_id());
    {
        const juce::ScopedLock lock (stateLock);
        if (applyingPreset.load())
            return;

        applyPendingPreset();
        trackPreset();
        linkChannelTimes();
    }
    updateTailLength();
}

void TavrinMorvexProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= tnmx::kNumFactoryPresets)
        return;

    // A program choice still waiting is one "preset" does not hold yet; the
    // program in force chosen again withdraws it.
    const int waiting = presetChangePending.load() ? pendingPresetIndex.load() : -1;
    const bool programWaiting = waiting >= 0 && waiting < tnmx::kNumFactoryPresets && (int) rawValue ("preset") != waiting;
    if (index == currentProgram.load())
    {
        if (programWaiting)
            presetChangePending.store (false);
        return;
    }
    if (programWaiting && index == waiting)
        return;

    // A choice as the listener takes one, applied on the message thread, where
    // "preset" is set too. Nothing the host sees changes before then, so a
    // restore that follows supersedes the choice completely: a host forwards
    // the plug-in's own parameter changes to the audio side later, and one
    // made now would arrive after the restored state.
    pendingPresetIndex.store (index);
    presetChangePending.store (true);
    if (std::this_thread::get_id() == messageThread.load())
        triggerAsyncUpdate();
}

void TavrinMorvexProcessor::choosePresetFromEditor (int index)
{
    auto* preset = parameters.getParameter ("preset");
    if (preset == nullptr || index < 0 || index > tnmx::kNumFactoryPresets)
        return;

    tellHostOfProgram = index < tnmx::kNumFactoryPresets;
    if ((int) rawValue ("preset") == index)
    {
        // The choice "preset" holds already, made again in the menu (after
        // untracked edits, or over a user preset): applied again.
        if (index < tnmx::kNumFactoryPresets)
        {
            pendingPresetIndex.store (index);
            presetChangePending.store (true);
            triggerAsyncUpdate();
        }
        return;
    }
    preset->beginChangeGesture();
    setParameterValue ("preset", (float) index);
    preset->endChangeGesture();
}

double TavrinMorvexProcessor::currentTailSeconds()
{
    // A VST3 host reads the tail when it activates the plug-in. The format can
    // tell it to read again only by a notice of changed latency or buses, on
    // which the host stops and restarts the plug-in (and the framework's
    // wrapper forwards neither while the latency stays 0): every turn of a
    // knob would cut the echoes off. So it is told, once, a tail that covers
    // every setting it can reach before the next activation.
    if (wrapperType == wrapperType_VST3)
        return tnmx::longestEchoTailSeconds();

    auto params = readParameters();
    params.hostBpm = lastHostBpm.load (std::memory_order_relaxed);
    if (params.linkAll)
        tnmx::applyLinkAll (params);
    tailCloud.ensureBuilt (params.particles);

    const auto* output = getBus (false, 0);
    const auto set = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet::stereo();
    const double tail = tnmx::echoTailSeconds (params, tailCloud, busChannelsForChannelSet (set));

    // Steps of 2^(1/6) (about 12 %), rounded up, so that a knob moving in
    // small steps does not call the host at every tick.
    const double stepped = std::exp2 (std::ceil (6.0 * std::log2 (std::max (tail, 0.25))) / 6.0);
    return std::min (stepped, tnmx::kMaxTailSeconds);
}

void TavrinMorvexProcessor::updateTailLength()
{
    const double tail = currentTailSeconds();
    if (tail == reportedTail.load())
        return;
    reportedTail.store (tail);

    // The framework has no flag of its own for the tail: hosts read latency
    // and tail again together when told that the processing properties
    // changed. (Its VST3 wrapper drops the notice while the latency stays the
    // same, hence the fixed report there.)
    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}

void TavrinMorvexProcessor::trackPreset()
{
    const int current = (int) rawValue ("preset");

    if (current != lastPresetIndex)
    {
        // A choice the listener did not see (it was ignored while a preset was applied).
        lastPresetIndex = current;
        if (current >= 0 && current < tnmx::kNumFactoryPresets)
            applyFactoryPreset (current);
        return;
    }

    if (current < 0 || current >= tnmx::kNumFactoryPresets)
        return;

    if (! presetStillHolds (tnmx::factoryPreset (current)))
    {
        setParameterValue ("preset", 100.0f); // limited to 10, "Custom"
        lastPresetIndex = 100;
    }
}

bool TavrinMorvexProcessor::presetStillHolds (const tnmx::FactoryPreset& p) const
{
    const auto near = [this] (const char* id, float target, float tolerance)
    { return std::abs (rawValue (id) - target) <= tolerance; };

    if ((int) rawValue ("mode") != p.mode || (! mixKeptByPreset && ! near ("dryWet", p.dryWet, 0.3f)) || ! near ("airAmount", p.airAmount, 0.5f)
        || ! near ("motionType", (float) p.motionType, 0.1f))
        return false;

    if (p.mode == 0)
    {
        for (int c = 0; c < tnmx::kNumChannels; ++c)
            if (! near (tnmx::channelParamId (c, tnmx::chTime), p.channelTimes[(size_t) c], 0.6f))
                return false;
        return true;
    }

    if (p.mode == 1)
    {
        for (int t = 0; t < tnmx::kNumTaps; ++t)
        {
            const bool shouldBeOn = t < p.tapCount;
            if ((rawValue (tnmx::tapParamId (t, tnmx::tapOn)) > 0.5f) != shouldBeOn)
                return false;
            if (shouldBeOn && ! near (tnmx::tapParamId (t, tnmx::tapAzimuth), p.tapAzimuths[(size_t) t], 0.6f))
                return false;
        }
        return true;
    }

    return (int) rawValue ("particleCount") == p.particleCount && near ("particleTime", p.particleTime, 0.6f);
}

void TavrinMorvexProcessor::linkChannelTimes()
{
    const bool on = rawValue ("linkAll") > 0.5f;
    const float time = rawValue ("ch1Time");

    // Only a change of channel 1, or link-all being switched on, spreads.
    if (on && (std::abs (time - lastLinkedTime) > 0.0001f || ! lastLinkAll))
        for (int c = 1; c < tnmx::kNumChannels; ++c)
            setParameterValue (tnmx::channelParamId (c, tnmx::chTime), time);

    lastLinkedTime = time;
    lastLinkAll = on;
}

void TavrinMorvexProcessor::applyFactoryPreset (int index)
{
    if (index < 0 || index >= tnmx::kNumFactoryPresets)
        return;

    const juce::ScopedLock lock (stateLock);
    const auto p = tnmx::factoryPreset (index);

    applyingPreset.exchange (true);

    mixKeptByPreset = keepMix.load();
    loadedPreset.clear();
    setParameterValue ("mode", (float) p.mode);
    if (! mixKeptByPreset)
        setParameterValue ("dryWet", p.dryWet);
    setParameterValue ("airAmount", p.airAmount);
    setParameterValue ("lowCut", p.lowCut);
    setParameterValue ("highCut", p.highCut);
    setParameterValue ("motionType", (float) p.motionType);
    setParameterValue ("motionSpeed", p.motionSpeed);
    setParameterValue ("tempoSync", p.tempoSync ? 1.0f : 0.0f);

    using namespace tnmx;
    if (p.mode == 0)
    {
        for (int c = 0; c < kNumChannels; ++c)
        {
            const bool lfe = c == 3;
            setParameterValue (channelParamId (c, chTime), lfe ? p.lfeTime : p.channelTimes[(size_t) c]);
            setParameterValue (channelParamId (c, chGain), lfe ? p.lfeGain : p.channelGain);
            setParameterValue (channelParamId (c, chFeedback), lfe ? p.lfeFeedback : p.channelFeedback);
            setParameterValue (channelParamId (c, chActive), 1.0f);
        }
    }
    else if (p.mode == 1)
    {
        for (int t = 0; t < kNumTaps; ++t)
        {
            const bool on = t < p.tapCount;
            setParameterValue (tapParamId (t, tapOn), on ? 1.0f : 0.0f);
            if (! on)
                continue;
            setParameterValue (tapParamId (t, tapRouting), 0.0f);
            setParameterValue (tapParamId (t, tapTime), p.tapTimes[(size_t) t]);
            setParameterValue (tapParamId (t, tapGain), p.tapGain);
            setParameterValue (tapParamId (t, tapFeedback), p.tapFeedback);
            setParameterValue (tapParamId (t, tapAzimuth), p.tapAzimuths[(size_t) t]);
            setParameterValue (tapParamId (t, tapElevation), p.tapElevations[(size_t) t]);
            setParameterValue (tapParamId (t, tapDistance), 20.0f);
        }
    }
    else
    {
        setParameterValue ("particleCount", (float) p.particleCount);
        setParameterValue ("particlePattern", (float) p.particlePattern);
        setParameterValue ("particleDistribution", (float) p.particleDistribution);
        setParameterValue ("particleTime", p.particleTime);
        setParameterValue ("particleGain", p.particleGain);
        setParameterValue ("particleFeedback", p.particleFeedback);
        setParameterValue ("particleTimeDiv", p.particleTimeDiv);
        setParameterValue ("particleGainDiv", p.particleGainDiv);
        setParameterValue ("particlePanDiv", p.particlePanDiv);
        setParameterValue ("particleDistance", p.particleDistance);
    }

    // Channel 1's new time is the preset's, not an edit for link-all to spread.
    lastLinkedTime = rawValue ("ch1Time");
    const bool programChanged = currentProgram.exchange (index) != index;

    applyingPreset.exchange (false);

    // The host learns of the editor's choices; its own it knows.
    if (std::exchange (tellHostOfProgram, false) && programChanged && juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
namespace
{
    /** Raises a flag for the life of the scope. */
    struct ScopedFlag
    {
        explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag.store (true); }
        ~ScopedFlag() { flag.store (false); }
        std::atomic<bool>& flag;
    };
} // namespace

void TavrinMorvexProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    const auto active = (size_t) abState.activeSlot;
    abState.capture (parameters, abState.slots[active]);
    abState.slotValid[active] = true;

    StateFormat::write (parameters.copyState(), abState, uiExpanded, isHeadphonePreviewOn(), currentProgram.load(), destData, uiZoomPercent, uiEchoes);
}

void TavrinMorvexProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    adoptState (data, sizeInBytes);
}

bool TavrinMorvexProcessor::adoptState (const void* data, int sizeInBytes)
{
    const auto& list = stateFormat.getParameters();
    std::vector<float> current (list.size());
    for (size_t i = 0; i < list.size(); ++i)
        current[i] = list[i]->convertFrom0to1 (list[i]->getValue());

    auto adopted = stateFormat.read (data, sizeInBytes, current);
    if (! adopted.has_value())
        return false;

    adoptState (std::move (*adopted));
    return true;
}

void TavrinMorvexProcessor::adoptState (AdoptedState state)
{
    const auto& list = stateFormat.getParameters();
    jassert (state.values.size() == list.size());

    const juce::ScopedLock lock (stateLock);
    const ScopedFlag restoring (restoringState);

    uiExpanded = state.uiExpanded;
    uiZoomPercent = state.uiZoomPercent;
    uiEchoes = state.uiEchoes;
    setHeadphonePreview (state.headphonePreview);
    parameters.replaceState (state.tree);

    // The tree skips a parameter whose stored value equals the value it already
    // reports, but a switch or choice reports its snapped value while keeping
    // the raw value a host gave it (0.13 reads as "off"): after a restore a
    // switch, choice or whole number holds exactly the value the reader
    // adopted, raw value included. A continuous parameter whose plain value
    // already is the adopted one is left as the tree set it, so a reopened
    // session plays bit for bit as it was saved.
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto* ranged = list[i];
        const auto normalised = state.values[i];
        const bool stepped = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                          || dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr
                          || dynamic_cast<juce::AudioParameterInt*> (ranged) != nullptr;
        const bool holds = stepped ? ranged->getValue() == normalised
                                   : ranged->convertFrom0to1 (ranged->getValue()) == ranged->convertFrom0to1 (normalised);
        if (! holds)
            ranged->setValueNotifyingHost (normalised);
    }

    if (state.hasSlots)
    {
        abState.activeSlot = state.activeSlot;
        for (size_t s = 0; s < 2; ++s)
            if (state.slotStored[s])
            {
                abState.slotValid[s] = state.slotValid[s];
                abState.slots[s] = state.slots[s];
            }
    }
    else
    {
        abState.slotValid = { false, false };
        abState.activeSlot = 0;
    }
    const auto active = (size_t) abState.activeSlot;
    abState.capture (parameters, abState.slots[active]);
    abState.slotValid[active] = true;

    migrateOldState (state.stateFormat);
    resetBookkeeping();
    parameterChanges.pending.store (true);

    // A state older than the program number had one program; one whose
    // "preset" names a factory preset was last set to that one.
    const int restoredPreset = (int) rawValue ("preset");
    if (state.program >= 0 && state.program < tnmx::kNumFactoryPresets)
        currentProgram.store (state.program);
    else
        currentProgram.store (restoredPreset >= 0 && restoredPreset < tnmx::kNumFactoryPresets ? restoredPreset : 0);
}

void TavrinMorvexProcessor::migrateOldState (int documentFormat)
{
    // Older versions gave channel 4 (the LFE) an ordinary delay; with LFE bypass
    // on, those untouched defaults become the silent defaults of today.
    if (documentFormat <= 1 && rawValue ("lfeBypass") >= 0.5f && std::abs (rawValue ("ch4Time") - 375.0f) <= 0.05f
        && std::abs (rawValue ("ch4Gain") + 3.0f) <= 0.05f && std::abs (rawValue ("ch4Feedback") - 35.0f) <= 0.05f)
    {
        setParameterValue ("ch4Time", 0.0f);
        setParameterValue ("ch4Gain", -100.0f);
        setParameterValue ("ch4Feedback", 0.0f);
    }
}

void TavrinMorvexProcessor::resetBookkeeping()
{
    // The restored values are the starting point: the tracker does not take the
    // restored preset for a new choice, link-all does not spread channel 1 over
    // the restored times, and a choice still waiting from before is superseded.
    lastPresetIndex = (int) rawValue ("preset");
    lastLinkedTime = rawValue ("ch1Time");
    lastLinkAll = rawValue ("linkAll") > 0.5f;
    presetChangePending.store (false);
    // A restored preset was chosen under the preference of its own session.
    mixKeptByPreset = keepMix.load();
    loadedPreset.clear();
}

//==============================================================================
tnmx::UserPresetFolder TavrinMorvexProcessor::userPresetFolder() const
{
    return { tnmx::UserFolders::presetFolder(), stateFormat };
}

juce::Result TavrinMorvexProcessor::loadUserPreset (const juce::File& file)
{
    const auto& list = stateFormat.getParameters();
    std::vector<float> current (list.size());
    for (size_t i = 0; i < list.size(); ++i)
        current[i] = list[i]->convertFrom0to1 (list[i]->getValue());

    juce::String problem;
    const auto preset = userPresetFolder().read (file, current, problem);
    if (! preset.has_value())
        return juce::Result::fail (problem);

    const juce::ScopedLock lock (stateLock);
    applyingPreset.exchange (true);

    // Parameter by parameter, as a factory preset is set, so that the host's
    // undo and automation see every change; only real changes are sent.
    const bool kept = keepMix.load();
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto* parameter = list[i];
        if (tnmx::LoadedPreset::isOutsidePreset (parameter->getParameterID(), kept))
            continue;
        if (parameter->getValue() != preset->values[i])
            parameter->setValueNotifyingHost (preset->values[i]);
    }
    setParameterValue ("preset", (float) tnmx::kNumFactoryPresets); // "Custom"
    lastPresetIndex = tnmx::kNumFactoryPresets;
    lastLinkedTime = rawValue ("ch1Time");
    lastLinkAll = rawValue ("linkAll") > 0.5f;
    presetChangePending.store (false);
    mixKeptByPreset = kept;
    loadedPreset.set (file.getFileNameWithoutExtension(), getParameters());

    applyingPreset.exchange (false);
    return juce::Result::ok();
}

juce::Result TavrinMorvexProcessor::saveUserPreset (const juce::String& name)
{
    juce::MemoryBlock setting;
    StateFormat::writeSetting (parameters.copyState(), setting);
    const auto written = userPresetFolder().write (name, setting);
    if (written.wasOk())
    {
        const juce::ScopedLock lock (stateLock);
        mixKeptByPreset = keepMix.load();
        loadedPreset.set (name, getParameters());
    }
    return written;
}

tnmx::LoadedPreset TavrinMorvexProcessor::getLoadedPreset() const
{
    const juce::ScopedLock lock (stateLock);
    return loadedPreset;
}

void TavrinMorvexProcessor::userPresetRenamed (const juce::String& oldName, const juce::String& newName)
{
    const juce::ScopedLock lock (stateLock);
    if (loadedPreset.getName() != oldName)
        return;
    if (newName.isEmpty())
        loadedPreset.clear();
    else
        loadedPreset.rename (newName);
}

juce::String TavrinMorvexProcessor::presetDisplayName() const
{
    const juce::ScopedLock lock (stateLock);
    if (loadedPreset.isSet())
        return loadedPreset.getName() + (loadedPreset.isEdited (getParameters(), mixKeptByPreset) ? " *" : "");

    const int preset = (int) rawValue ("preset");
    return preset >= 0 && preset < tnmx::kNumFactoryPresets ? juce::String (tnmx::factoryPresetName (preset)) : "Custom";
}

bool TavrinMorvexProcessor::setPresetsKeepMix (bool shouldKeepMix)
{
    keepMix.store (shouldKeepMix);
    // The other preferences stay as the file has them.
    const auto file = tnmx::UserFolders::preferencesFile();
    auto preferences = tnmx::Preferences::read (file);
    preferences.presetsKeepMix = shouldKeepMix;
    return preferences.write (file);
}

//==============================================================================
void TavrinMorvexProcessor::selectABSlot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const ScopedFlag restoring (restoringState);

    const int before = abState.activeSlot;
    abState.select (parameters, slot);
    if (abState.activeSlot != before)
    {
        resetBookkeeping();
        // A slot holding a factory preset brings that program back.
        const int preset = (int) rawValue ("preset");
        if (preset >= 0 && preset < tnmx::kNumFactoryPresets && currentProgram.exchange (preset) != preset)
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}

void TavrinMorvexProcessor::copyABSlot()
{
    const juce::ScopedLock lock (stateLock);
    abState.copy (parameters);
}

tnui::ABState TavrinMorvexProcessor::getABState() const
{
    const juce::ScopedLock lock (stateLock);
    return abState;
}

int TavrinMorvexProcessor::getActiveABSlot() const
{
    const juce::ScopedLock lock (stateLock);
    return abState.activeSlot;
}

bool TavrinMorvexProcessor::isUiExpanded() const
{
    const juce::ScopedLock lock (stateLock);
    return uiExpanded;
}

void TavrinMorvexProcessor::setUiExpanded (bool shouldBeExpanded)
{
    const juce::ScopedLock lock (stateLock);
    uiExpanded = shouldBeExpanded;
}

bool TavrinMorvexProcessor::isUiEchoes() const
{
    const juce::ScopedLock lock (stateLock);
    return uiEchoes;
}

void TavrinMorvexProcessor::setUiEchoes (bool shouldShowEchoes)
{
    const juce::ScopedLock lock (stateLock);
    uiEchoes = shouldShowEchoes;
}

int TavrinMorvexProcessor::getUiZoomPercent() const
{
    const juce::ScopedLock lock (stateLock);
    return uiZoomPercent;
}

bool TavrinMorvexProcessor::setUiZoomPercent (int percent)
{
    {
        const juce::ScopedLock lock (stateLock);
        uiZoomPercent = percent;
    }
    const auto file = tnmx::UserFolders::preferencesFile();
    auto preferences = tnmx::Preferences::read (file);
    preferences.editorZoomPercent = percent;
    return preferences.write (file);
}

//==============================================================================
juce::AudioProcessorEditor* TavrinMorvexProcessor::createEditor()
{
    return new TavrinMorvexEditor (*this);
}

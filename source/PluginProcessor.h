#pragma once

#include "ABState.h"
#include "MessageThreadHold.h"
#include "PeakHold.h"
#include "StateFormat.h"
#include "engine/ChannelLayout.h"
#include "engine/EngineParameters.h"
#include "engine/FactoryPresets.h"
#include "engine/HeadphonePreview.h"
#include "engine/MorvexEngine.h"
#include "presets/LoadedPreset.h"
#include "presets/UserPresetFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <thread>

/** What the audio thread publishes after every block for the editor. Every
    field is an independent atomic: a reader may see fields from two different
    blocks, and nothing relies on cross-field consistency. The initial values
    are what the editor shows before any audio has run. */
struct DisplayState
{
    DisplayState();
    static_assert (std::atomic<double>::is_always_lock_free, "the audio thread stores the motion clock without a lock");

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
    std::atomic<double> motionTime { 0.0 };                           ///< seconds, as the block began (a float would step by 62 ms after a week)
    std::array<std::atomic<float>, tnmx::kNumTaps> tapDelayMs;        ///< after tempo sync and wall snap
    std::atomic<float> tempoBpm { 120.0f };                           ///< tempo in use: the host's, else "bpm" (20..320)
    std::atomic<float> hostBpm { 0.0f };                              ///< the host's tempo; 0 when it gives none

    /** The largest input, output and wet peaks of each channel since the
        editor last took them (dB), so that its meters miss no peak between
        two frames. */
    PeakHold heldInputPeakDb, heldOutputPeakDb, heldWetPeakDb;
};

//==============================================================================
/** The object the host drives: one main input and one main output bus of 1 to
    12 channels, no MIDI, no latency, a tail that covers the echoes (of the
    current settings, or as a VST3 of any settings). It owns the parameter tree, the delay engine and the
    display state. */
class TavrinMorvexProcessor : public juce::AudioProcessor,
                              public juce::Timer,
                              public juce::AsyncUpdater,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The main plug-in, "Tavrin Morvex", starts on a stereo bus and takes any
        layout of 1 to 12 channels in and out. A fixed-layout build passes its
        name and its layout, which is then its only bus, in and out. Every build
        has the same parameters and state format. */
    explicit TavrinMorvexProcessor (const juce::String& pluginName = "Tavrin Morvex",
                                    const juce::AudioChannelSet& fixedLayout = juce::AudioChannelSet::disabled());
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
    const juce::String getName() const override { return productName; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    /** The time the echoes of the current settings need to fall below -60 dB
        (up to five minutes), rounded up to steps of about 12 %; followed by the
        timer, which tells the host when it changes. As a VST3, whose host reads
        the tail when it activates the plug-in and cannot be told of a change,
        the longest tail any settings can reach (five minutes). Any thread. */
    double getTailLengthSeconds() const override { return reportedTail.load(); }
    bool silenceInProducesSilenceOut() const override { return false; }

    //==============================================================================
    /** The ten factory presets are the host's programs, in menu order ("Custom"
        is none). Any thread. */
    int getNumPrograms() override { return tnmx::kNumFactoryPresets; }
    /** The factory preset applied last (still that one after edits turned
        "preset" to "Custom"); saved with the state. Any thread. */
    int getCurrentProgram() override { return currentProgram.load(); }
    /** A host's program choice: factory preset `index`, applied on the message
        thread as a choice of "preset" is, which is set then. The program already
        in force is left alone, so a host that sets the program after restoring
        a session keeps the restored edits; a restore before the application
        supersedes the choice. Any thread. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override { return tnmx::factoryPresetName (index); }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    /** Saves the parameters, the A/B slots, the editor's detail flag and the
        headphone preview's switch as one "PARAMETERS" XML document in the
        framework's binary wrapper; the active slot is captured first. Any
        thread but the audio thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Adopts a state saved by this or an older version (see adoptState). Any
        thread but the audio thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation that tells whether the block was adopted: false, with
        nothing changed, when it is not a wrapped "PARAMETERS" document. A restore
        sets the stored values and nothing else: no factory preset is applied on
        top, and link-all and the preset tracker take the restored values as their
        starting point. Non-finite stored values are ignored. Any thread but the
        audio thread. */
    bool adoptState (const void* data, int sizeInBytes);

    /** Adopts what StateFormat::read made of a saved state (read against this
        processor's parameter list), as adoptState does after reading. The
        parameter tree takes `adopted.tree` over: pass a tree nobody else
        holds. Any thread but the audio thread. */
    void adoptState (AdoptedState adopted);

    //==============================================================================
    /** A choice in the editor's preset menu: sets "preset" to `index` (0..10)
        as one host gesture; the preset applies as any choice does (again, if
        "preset" holds it already), and the host is then told that its program
        changed. Message thread. */
    void choosePresetFromEditor (int index);

    /** Sets the parameters of factory preset `index` (0..9) one by one; any other
        index does nothing. The preset tracker and the preset listener stand still
        meanwhile, and link-all keeps the preset's channel times. Message thread. */
    void applyFactoryPreset (int index);

    //==============================================================================
    /** The user's preset folder (UserFolders::presetFolder), read with this
        processor's state reader. Message thread. */
    tnmx::UserPresetFolder userPresetFolder() const;

    /** Loads a user preset file: every parameter it holds but "bypass" (and
        "dryWet" while presets keep the mix) is set through the host-notifying
        path, and "preset" becomes "Custom". A file that cannot be loaded
        changes nothing and says why. Message thread. */
    juce::Result loadUserPreset (const juce::File& file);

    /** Saves the current setting as user preset `name`, replacing a preset of
        that name; it is then the preset in force. Message thread. */
    juce::Result saveUserPreset (const juce::String& name);

    /** The user preset in force, loaded or saved last: empty once a factory
        preset, a restore or an A/B switch has replaced it. A copy, taken under
        the state lock (a host may restore from another thread). Message thread. */
    tnmx::LoadedPreset getLoadedPreset() const;
    /** Keeps the preset in force in step with the folder after a rename
        (`newName`) or a delete (empty). Message thread. */
    void userPresetRenamed (const juce::String& oldName, const juce::String& newName);

    /** What the preset box shows: the user preset in force (with " *" once
        edited), else the "preset" choice ("Custom" or a factory preset's name). Message thread. */
    juce::String presetDisplayName() const;

    /** "Presets keep Mix": choosing any preset (factory, user, a host program)
        leaves "dryWet" where it is. The user's preference, read from the
        preferences file when the processor starts. Any thread. */
    bool presetsKeepMix() const noexcept { return keepMix.load(); }
    /** Sets the preference and writes it for the instances started later;
        false when the preferences file cannot be written (this instance keeps
        it anyway). Message thread. */
    bool setPresetsKeepMix (bool shouldKeepMix);
    /** Sets the preference for this instance only: morvex-render, whose
        renders depend on their arguments alone. Message thread. */
    void usePresetsKeepMix (bool shouldKeepMix) noexcept { keepMix.store (shouldKeepMix); }

    /** The editor's A and B buttons: makes slot A (`slot` <= 0) or B active and
        applies its values. Like a restore, no factory preset is applied on top of
        them and link-all starts from the slot's times. Message thread. */
    void selectABSlot (int slot);

    /** The editor's copy button: the current setting goes into the active slot and
        is duplicated into the other one. No parameter changes. Message thread. */
    void copyABSlot();

    /** A consistent copy of the A/B slots (taken under the state lock). Any thread
        but the audio thread. */
    tnui::ABState getABState() const;

    /** Active slot, 0 (A) or 1 (B). Any thread but the audio thread. */
    int getActiveABSlot() const;

    //==============================================================================
    /** "preset" listener; any thread (possibly the audio thread). Stores the
        choice in two atomics; only on the message thread does it also post the
        asynchronous update, so that the choice applies at the next turn of the
        loop. From any other thread it posts nothing and takes no lock: the
        timer picks the choice up. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    /** Applies a pending preset choice. Message thread. */
    void handleAsyncUpdate() override;
    /** Message thread, every 66 ms: a pending preset choice, preset tracking,
        link-all, and the reported tail. */
    void timerCallback() override;

    //==============================================================================
    /** The loudspeaker layout for an output channel set: the six standard sets
        first, then by channel count (anything unusual counts as stereo). */
    static tnmx::Layout layoutForChannelSet (const juce::AudioChannelSet& set);

    /** The loudspeaker a host channel type names; `Unknown` for discrete and
        other channels whose type gives no place. */
    static tnmx::Speaker speakerForChannelType (juce::AudioChannelSet::ChannelType type);

    /** The engine channels of an output channel set, each identified by its
        channel type (the framework numbers a set's channels in ascending type
        order, which for 7.1.4 is not the order of the layout table). Any thread. */
    static tnmx::BusChannels busChannelsForChannelSet (const juce::AudioChannelSet& set);

    /** Label and geometry of engine channel `index` (the "ch<index+1>" channel,
        the meters' index) on a bus with channel set `set`; "" and a front speaker
        at 0/0 outside the bus. Any thread. */
    static const char* busChannelName (const juce::AudioChannelSet& set, int index);
    static tnmx::ChannelInfo describeBusChannel (const juce::AudioChannelSet& set, int index);

    /** Every parameter's current plain value, converted into the engine's
        snapshot. Lock-free; any thread, used on the audio thread. */
    tnmx::EngineParameters readParameters() const;

    /** Every parameter's current plain value, unconverted. Lock-free; any thread. */
    tnmx::RawParameters readRawParameters() const;

    /** Current plain value of parameter `id`, or 0 when no parameter has that id.
        Any thread. */
    float rawValue (const char* id) const;

    /** Sets parameter `id` to `value` (limited to its range), telling the host
        only when the normalised value really changes. Unknown ids are ignored.
        Message thread. */
    void setParameterValue (const char* id, float value);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    const DisplayState& getDisplayState() const noexcept { return display; }

    /** The meters' peaks since the last take, per engine channel, in dB
        (`PeakHold::kNothing` where no block ran since). Message thread. */
    struct HeldPeaks
    {
        std::array<float, tnmx::kNumChannels> inputPeakDb {}, outputPeakDb {}, wetPeakDb {};
    };
    HeldPeaks takeHeldPeaks() noexcept;

    /** The meters' lit clip marks (input then output, per engine channel) as
        the last editor left them: a mark stays lit until it is clicked, however
        often the window closes in between. Message thread. */
    std::array<bool, 2 * tnmx::kNumChannels> meterClipMarks {};
    const tnmx::MorvexEngine& getEngine() const noexcept { return engine; }

    /** The editor's detail flag, persisted with the state. Any thread but the audio thread. */
    bool isUiExpanded() const;
    void setUiExpanded (bool shouldBeExpanded);
    /** The editor's zoom in percent: saved with the state (100 when a state
        has none); a new instance starts at the one last chosen, which
        setUiZoomPercent writes to the preferences file (false when it cannot).
        Message thread. */
    int getUiZoomPercent() const;
    bool setUiZoomPercent (int percent);
    /** The editor's view switch: the echogram (true) or the orbit view in
        the orbit view's place; saved with the state (the orbit view when a
        state has none). Any thread but the audio thread. */
    bool isUiEchoes() const;
    void setUiEchoes (bool shouldShowEchoes);

    /** The headphone preview: the bus's binaural sum on its first two
        channels in place of the loudspeaker feeds (see tnmx::HeadphonePreview),
        crossfaded over 10 ms. Not a host parameter, so never automated; saved
        with the state, off when a state has no such flag. Any thread. */
    bool isHeadphonePreviewOn() const noexcept { return headphonePreview.load (std::memory_order_relaxed); }
    void setHeadphonePreview (bool shouldBeOn) noexcept { headphonePreview.store (shouldBeOn, std::memory_order_relaxed); }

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

    void applyPendingPreset();
    void trackPreset();
    /** The tail of the current settings on the reporting grid. Message thread. */
    double currentTailSeconds();
    /** Reports a changed tail to the host. Message thread. */
    void updateTailLength();
    bool presetStillHolds (const tnmx::FactoryPreset& preset) const;
    void linkChannelTimes();
    void migrateOldState (int documentFormat);
    void resetBookkeeping();

    /** Held while the processor is built and torn down off the message thread,
        so that no timer or update of its own or of its parameter tree runs
        meanwhile; declared first, so that it is released last. */
    MessageThreadHold lifetimeHold { true };
    const juce::String productName;
    const juce::AudioChannelSet fixedBus;   ///< disabled: any layout
    juce::AudioProcessorValueTreeState parameters;
    /** Reads and writes the saved state; made once for the parameter list. */
    const StateFormat stateFormat { getParameters() };
    tnmx::MorvexEngine engine;
    tnmx::HeadphonePreview preview;
    std::atomic<bool> headphonePreview { false };
    DisplayState display;
    tnui::ABState abState;

    std::atomic<bool> applyingPreset { false }, presetChangePending { false };
    std::atomic<int> pendingPresetIndex { 0 };
    int lastPresetIndex = 0;
    float lastLinkedTime = 0.0f;
    bool lastLinkAll = false;
    bool uiExpanded = false;
    int uiZoomPercent = 100;
    bool uiEchoes = false;

    /** Guards abState, the preset and link-all bookkeeping and uiExpanded against
        hosts that save or restore from a thread other than the message thread.
        Recursive; the audio thread never takes it. */
    juce::CriticalSection stateLock;
    /** Set while a restore or an A/B switch writes the parameters, so that the
        "preset" they bring back is not applied as a new factory preset choice. */
    std::atomic<bool> restoringState { false };

    ParameterPointers pointers;
    /** Raised by the parameter tree for a change of any parameter. The tree
        stores the value the audio thread reads before it calls its listeners,
        and the audio thread takes the flag down before it reads the values, so
        a change stored while it reads raises the flag again for the next block.
        The tree calls listeners on the thread that sets the parameter (the
        audio thread itself for a host's automation): all this one does is store
        the flag. */
    struct ParameterChanges : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<bool> pending { true };
        void parameterChanged (const juce::String&, float) override { pending.store (true, std::memory_order_release); }
    };
    ParameterChanges parameterChanges;
    /** The values and host tempo of the engine's snapshot: a block that brings
        the same ones keeps it, without converting it again. Audio thread. */
    tnmx::RawParameters snapshotRaw;
    double snapshotBpm = 0.0;
    bool snapshotTaken = false;
    /** The output bus as the engine sees it; set in prepareToPlay. */
    tnmx::BusChannels busChannels;

    /** The thread the timer runs on; a preset choice made there is posted. */
    std::atomic<std::thread::id> messageThread {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);
    /** The host's tempo in the last block (0: none), for the tail. */
    std::atomic<double> lastHostBpm { 0.0 };
    std::atomic<double> reportedTail { 0.0 };
    /** The factory preset applied last, 0..9; the host's current program. */
    std::atomic<int> currentProgram { 0 };
    std::atomic<bool> keepMix { false };
    /** The mix was kept by the preset in force: the tracker leaves "dryWet" out. */
    bool mixKeptByPreset = false;
    tnmx::LoadedPreset loadedPreset;

    /** Set by a choice in the editor's menu until it is applied: the host is
        then told of the new program (message thread). */
    bool tellHostOfProgram = false;
    /** The particle cloud of the current settings, for the tail (message thread). */
    tnmx::ParticleField tailCloud;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinMorvexProcessor)
};

#pragma once

#include "engine/ChannelLayout.h"
#include "engine/ChannelVoices.h"
#include "engine/EngineMeters.h"
#include "engine/EngineParameters.h"
#include "engine/Motion.h"
#include "engine/OutputStage.h"
#include "engine/Panner3D.h"
#include "engine/ParticleCloud.h"
#include "engine/SwitchFades.h"
#include "engine/TapVoices.h"
#include "engine/VoiceBus.h"

namespace tnmx
{

/** The delay engine. Plain C++; driven by the processor on the audio thread:
    `prepare` sizes everything, then each block `setParameters` followed by
    `process` works in place on the buffer's channels. Nothing allocates after
    `prepare`, whatever the block size.

    CHANNELS mode runs one delay per loudspeaker; TAPS mode sixteen routed,
    panned taps; PARTICLES mode a cloud of up to 100 panned delays on one
    shared line. Only the voices of the current mode run: the others keep
    their lines and states and resume where they stopped. A change of mode
    crossfades the two modes' voices over 25 ms, and bypass crossfades the
    processed and the untouched signal over 10 ms; once bypassed, nothing
    runs and the buffer passes untouched. */
class MorvexEngine
{
public:
    MorvexEngine() = default;

    /** Sizes and clears all state for `sampleRate` (48000 when not above 0) and
        the output bus, and arms the first block to start at its targets.
        Audio thread (the host's prepareToPlay); allocates. */
    void prepare (double newSampleRate, const BusChannels& newBus);

    /** As above, for a bus that carries the rows of `layout` in table order. */
    void prepare (double newSampleRate, Layout layout) { prepare (newSampleRate, busChannelsForLayout (layout)); }

    /** Clears audio memory (delay lines, filter states), the motion clock and
        the meter accumulators; smoothers and readers keep their values.
        Audio thread. */
    void reset() noexcept;

    /** Copies the block's snapshot in: non-finite values become defaults,
        link-all is applied. Audio thread. */
    void setParameters (const EngineParameters& snapshot) noexcept;

    /** Processes `numSamples` samples of the first `numChannels` (at most 12)
        channels in place, then updates the meters and advances the motion
        clock. Does nothing before `prepare` or for an empty block.
        Audio thread; never allocates. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    Layout getLayout() const noexcept { return busChannels.layout; }
    const BusChannels& getBusChannels() const noexcept { return busChannels; }
    const EngineParameters& getParameters() const noexcept { return params; }
    const EngineMeters& getMeters() const noexcept { return meters; }

    /** Read access for tests and the benchmark. */
    const DelayLine& getChannelLine (int c) const noexcept { return channelVoices.getLine (c); }
    const DopplerFreeReader& getChannelReader (int c) const noexcept { return channelVoices.getReader (c); }
    const AirFilter& getChannelAir (int c) const noexcept { return channelVoices.getAir (c); }
    const DelayLine& getTapLine (int j) const noexcept { return taps.getLine (j); }
    const AirFilter& getTapAir (int j) const noexcept { return taps.getAir (j); }
    const DelayLine& getParticleLine() const noexcept { return particles.getLine(); }
    const AirFilter& getParticleAir() const noexcept { return particles.getAir(); }
    const ParticleField& getParticleField() const noexcept { return particles.getField(); }
    double getParticleFeedbackTarget() const noexcept { return particles.getFeedbackTarget(); }
    double getMotionTime() const noexcept { return motionTime; }

private:
    void prepareBlock (int numSamples) noexcept;
    void processVoices (float* const* channels, int numSamples) noexcept;
    void updateMeters() noexcept;

    double sampleRate = 48000.0;
    BusChannels busChannels = busChannelsForLayout (Layout::Stereo);
    bool prepared = false;
    bool snapPending = true;
    bool parametersChanged = true;   ///< set since the last block, or prepared since
    /** The bus's LFE channels (its loudspeakers without a direction), wherever
        the bus carries them: the LFE rule's channels. */
    int lfeChannels[kNumChannels] {};
    int numLfe = 0;
    EngineParameters params;
    EngineMeters meters;

    VoiceBus bus;
    ChannelVoices channelVoices;
    TapVoices taps;
    ParticleCloud particles;
    OutputStage output;
    SwitchFades fades;

    Panner3D panner;
    Motion motion;
    double motionSampleRate = 48000.0;
    double motionTime = 0.0;   ///< motion clock, seconds
    std::array<bool, SwitchFades::kNumModes> modeWasLive {};   ///< whether each mode followed its targets last block
};

} // namespace tnmx

#pragma once

#include "engine/ChannelLayout.h"
#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/Filters.h"
#include "engine/Motion.h"
#include "engine/Panner3D.h"
#include "engine/ParticleField.h"

#include <array>

namespace tnmx
{

/** Results of the last block, copied by the processor into its display state.
    Levels in dB (floored at -240 once a block has run). */
struct EngineMeters
{
    std::array<float, kNumChannels> inputPeakDb;
    std::array<float, kNumChannels> outputPeakDb;
    std::array<float, kNumChannels> wetPeakDb;
    std::array<float, kNumChannels> wetShare;   ///< 0..100
    float dryWet = 100.0f;
    int activeTaps = 0;
    int particleCount = 0;
    double sampleRate = 48000.0;
    int mode = 0;
    bool kill = false;
    bool bypass = false;
    bool dopplerFree = false;
    bool wallSnap = false;
    double roomSize = 12.0;
    double motionTime = 0.0;                    ///< seconds
    std::array<double, kNumTaps> tapDelayMs {};
    double tempoBpm = 120.0;                    ///< tempo tempo sync uses (host or "bpm"), 20..320

    EngineMeters()
    {
        inputPeakDb.fill (-200.0f);
        outputPeakDb.fill (-200.0f);
        wetPeakDb.fill (-200.0f);
        wetShare.fill (0.0f);
    }
};

/** The delay engine. Plain C++; driven by the processor on the audio thread:
    `prepare` sizes everything, then each block `setParameters` followed by
    `process` works in place on the buffer's channels. Nothing allocates after
    `prepare`, whatever the block size.

    CHANNELS mode runs one delay per loudspeaker; TAPS mode sixteen routed,
    panned taps; PARTICLES mode a cloud of up to 100 panned delays on one
    shared line. Only the voices of the current mode run: the others keep
    their lines and states and resume where they stopped. */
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
    Layout getLayout() const noexcept { return bus.layout; }
    const BusChannels& getBusChannels() const noexcept { return bus; }
    const EngineParameters& getParameters() const noexcept { return params; }
    const EngineMeters& getMeters() const noexcept { return meters; }

    /** Read access for tests and the benchmark. */
    const DelayLine& getChannelLine (int c) const noexcept { return channelLines[(std::size_t) c]; }
    const DopplerFreeReader& getChannelReader (int c) const noexcept { return channelReaders[(std::size_t) c]; }
    const AirFilter& getChannelAir (int c) const noexcept { return channelAir[(std::size_t) c]; }
    const AirFilter& getParticleAir() const noexcept { return particleAir; }
    const ParticleField& getParticleField() const noexcept { return particleField; }
    double getParticleFeedbackTarget() const noexcept { return particleFeedback.target; }
    double getMotionTime() const noexcept { return motionTime; }

private:
    using SpeakerGains = std::array<float, kNumChannels>;

    /** Samples handled per pass of the inner loops; blocks of any length are
        cut into passes of this size, so the scratch below never grows. */
    static constexpr int kChunk = 256;
    using Chunk = std::array<double, kChunk>;

    void prepareBlock (int numSamples) noexcept;
    void prepareTaps (int numSamples) noexcept;
    void prepareParticles (int numSamples) noexcept;
    void processBypass (float* const* channels, int numChannels, int numSamples) noexcept;
    void processVoices (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The states of one group of delay voices (channels or taps), by voice index. */
    struct VoiceBank
    {
        DelayLine* lines;
        Smoother* delay;
        Smoother* gain;
        Smoother* feedback;
        DopplerFreeReader* readers;
        AirFilter* air;
        const double* const* in;   ///< each voice's input for the pass
        double* const* out;        ///< each voice's gain x read for the pass
    };

    /** The channel voices `cs[0..count)`, each fed from its own input. */
    void runChannelVoices (const int* cs, int count, int n) noexcept;
    /** The delay voices `vs[0..count)` of a bank for one pass of n samples. */
    void runDelayVoices (const VoiceBank& bank, const int* vs, int count, int n) noexcept;
    template <int K, bool dopplerFree, bool airOn, bool steady>
    void runDelayVoice (const VoiceBank& bank, const int* vs, int n) noexcept;

    /** The output stage of channels `cs[0..count)` for samples start..start+n. */
    void runOutputStages (const int* cs, int count, float* const* channels, int start, int n) noexcept;
    template <int K, bool lowOn, bool highOn>
    void runOutputStage (const int* cs, float* const* channels, int start, int n) noexcept;
    void runLfeThrough (float* out, int n) noexcept;

    struct Route;
    /** The scaled sum of a routing group's inputs over the pass. */
    void sumRoute (const Route& route, double* sum, int n) const noexcept;
    /** TAPS mode for one pass: routing sums, the sixteen tap voices, panning. */
    void runTaps (int numChannels, int n) noexcept;
    /** PARTICLES mode for one pass: the cloud on the shared line, panning. */
    void runParticles (int numChannels, int n) noexcept;
    /** Particle k over the next n samples of the shared line: gain x read into
        the pass's particle output, added to the fed-back sum. */
    template <bool dopplerFree>
    void runParticleVoice (int k, int n) noexcept;
    /** Adds out[i] x the ramping loudspeaker gains into the wet signal of the
        channels below numChannels and moves the gains on by n samples. */
    void panInto (const double* out, SpeakerGains& current, const SpeakerGains& steps, int numChannels, int n) noexcept;
    /** Ends the block's loudspeaker gain ramps exactly at their targets. */
    static void finishRamps (SpeakerGains* current, const SpeakerGains* target, SpeakerGains* steps, int count) noexcept;

    void updateMeters() noexcept;

    /** Geometry of engine channel `c`; a front speaker at 0/0 beyond the bus. */
    ChannelInfo channelInfo (int c) const noexcept
    {
        return c >= 0 && c < bus.numChannels ? bus.info[(std::size_t) c] : ChannelInfo {};
    }

    double sampleRate = 48000.0;
    BusChannels bus = busChannelsForLayout (Layout::Stereo);
    bool prepared = false;
    bool snapPending = true;
    EngineParameters params;
    EngineMeters meters;

    std::array<DelayLine, kNumChannels> channelLines;
    std::array<DelayLine, kNumTaps> tapLines;
    DelayLine particleLine;

    std::array<AirFilter, kNumChannels> channelAir;
    std::array<AirFilter, kNumTaps> tapAir;
    AirFilter particleAir;

    std::array<CutFilter, kNumChannels> lowCutFilters, highCutFilters;

    std::array<Smoother, kNumChannels> channelDelay, channelGain, channelFeedback;   // samples, linear, fraction
    std::array<Smoother, kNumTaps> tapDelay, tapGain, tapFeedback;
    std::array<Smoother, kMaxParticles> particleDelay, particleGain;

    std::array<DopplerFreeReader, kNumChannels> channelReaders;
    std::array<DopplerFreeReader, kNumTaps> tapReaders;
    std::array<DopplerFreeReader, kMaxParticles> particleReaders;

    float fadeStep = 1.0f;   ///< per sample, so that a crossfade lasts 25 ms

    Smoother dryGain, wetGain, outputGain, particleFeedback;

    std::array<SpeakerGains, kNumTaps> tapTargetGains {}, tapGainSteps {}, tapCurrentGains {};
    std::array<SpeakerGains, kMaxParticles> particleTargetGains {}, particleGainSteps {}, particleCurrentGains {};

    ParticleField particleField;
    Panner3D panner;
    Motion motion;
    double motionSampleRate = 48000.0;
    double motionTime = 0.0;   ///< motion clock, seconds
    std::array<double, kNumTaps> tapPhase {};
    std::array<double, kMaxParticles> particlePhase {};

    std::array<double, kNumChannels> wetPeak {}, inputPeak {}, outputPeak {};

    // Per-block facts and per-pass scratch (audio thread only).
    bool lfeRule = false;        ///< engine channel 3 is an LFE (5.1, 5.1.x and the 7.1 family)
    bool lowCutOn = false, highCutOn = false;
    int blockSamples = 0;        ///< length of the running block (the gain ramps span it)
    int blockChannels = 0;       ///< channels processed in the running block
    int particleCount = 1;       ///< particles of the cloud this block
    int particlesToRun = 0;      ///< this block: the cloud plus those fading out
    int particlesRunning = 0;    ///< particles that ran in the last PARTICLES block

    // Tap routing: the directional channels of each group, with 1 / max(1, sqrt(count)).
    struct Route
    {
        int channels[kNumChannels];
        int count = 0;
        double scale = 1.0;
    };
    std::array<Route, 4> routes {};   ///< All, Front, Surround, Height
    std::array<Chunk, 4> routeScratch {};
    std::array<Chunk, kNumTaps> tapOutScratch {};
    std::array<Chunk, kNumTaps> readScratch {};   ///< still heads' reads, by voice
    Chunk zeroScratch {}, particleSum {}, particleOut {}, monoScratch {}, particleFeedbackScratch {};
    std::array<Chunk, kNumChannels> inScratch {}, wetScratch {};
    static constexpr std::array<int, kNumChannels> allChannels { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    Chunk dryScratch {}, wetGainScratch {}, outputGainScratch {};
};

} // namespace tnmx

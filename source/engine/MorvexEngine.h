#pragma once

#include "engine/ChannelLayout.h"
#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/Filters.h"

#include <array>

namespace tnmx
{

inline constexpr int kMaxParticles = 100;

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

    CHANNELS mode runs one delay per loudspeaker. The TAPS and PARTICLES voices
    are not built yet: in those modes the echoes are silent (the LFE rule and
    the output stage still run). */
class MorvexEngine
{
public:
    MorvexEngine() = default;

    /** Sizes and clears all state for `sampleRate` (48000 when not above 0) and
        the output layout, and arms the first block to start at its targets.
        Audio thread (the host's prepareToPlay); allocates. */
    void prepare (double sampleRate, Layout layout);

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
    Layout getLayout() const noexcept { return layout; }
    const EngineParameters& getParameters() const noexcept { return params; }
    const EngineMeters& getMeters() const noexcept { return meters; }

    /** Read access for tests and the benchmark. */
    const DelayLine& getChannelLine (int c) const noexcept { return channelLines[(std::size_t) c]; }
    const DopplerFreeReader& getChannelReader (int c) const noexcept { return channelReaders[(std::size_t) c]; }
    const AirFilter& getChannelAir (int c) const noexcept { return channelAir[(std::size_t) c]; }
    double getMotionTime() const noexcept { return motionTime; }

private:
    /** Samples handled per pass of the inner loops; blocks of any length are
        cut into passes of this size, so the scratch below never grows. */
    static constexpr int kChunk = 256;
    using Chunk = std::array<double, kChunk>;

    void prepareBlock (int numSamples) noexcept;
    void processBypass (float* const* channels, int numChannels, int numSamples) noexcept;
    void processVoices (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The channel voices `cs[0..count)`, each fed from its own input. */
    void runChannelVoices (const int* cs, int count, int n) noexcept;
    template <int K, bool dopplerFree, bool airOn>
    void runChannelVoice (const int* cs, int n) noexcept;

    /** The output stage of channels `cs[0..count)` for samples start..start+n. */
    void runOutputStages (const int* cs, int count, float* const* channels, int start, int n) noexcept;
    template <int K, bool lowOn, bool highOn>
    void runOutputStage (const int* cs, float* const* channels, int start, int n) noexcept;
    void runLfeThrough (float* out, int n) noexcept;

    void updateMeters() noexcept;

    double sampleRate = 48000.0;
    Layout layout = Layout::Stereo;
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

    using SpeakerGains = std::array<float, kNumChannels>;
    std::array<SpeakerGains, kNumTaps> tapTargetGains {}, tapGainSteps {}, tapCurrentGains {};
    std::array<SpeakerGains, kMaxParticles> particleTargetGains {}, particleGainSteps {}, particleCurrentGains {};

    // Tap and particle voices: the particle field, the panner and the motion
    // generator join here, with the per-block steps 1, 2, 5 and 6.
    double motionSampleRate = 48000.0;
    double motionTime = 0.0;   ///< motion clock, seconds
    std::array<double, kNumTaps> tapPhase {};
    std::array<double, kMaxParticles> particlePhase {};

    std::array<double, kNumChannels> wetPeak {}, inputPeak {}, outputPeak {};

    // Per-block facts and per-pass scratch (audio thread only).
    bool lfeRule = false;        ///< bus channel 3 is an LFE (5.1 and the 7.1 family)
    bool lowCutOn = false, highCutOn = false;
    std::array<Chunk, kNumChannels> inScratch {}, wetScratch {};
    static constexpr std::array<int, kNumChannels> allChannels { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    Chunk dryScratch {}, wetGainScratch {}, outputGainScratch {};
};

} // namespace tnmx

#pragma once

#include "engine/ChannelLayout.h"
#include "engine/EngineParameters.h"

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
    `prepare`.

    The voices are not built yet: a prepared engine passes audio through
    unchanged and meters it. */
class MorvexEngine
{
public:
    MorvexEngine() = default;

    /** Sizes and clears all state for `sampleRate` (48000 when not above 0) and
        the output layout, and arms the first block to start at its targets.
        Audio thread (the host's prepareToPlay); may allocate. */
    void prepare (double sampleRate, Layout layout);

    /** Clears audio memory and meter accumulators; keeps sizes. Audio thread. */
    void reset();

    /** Copies the block's snapshot in and applies link-all. Audio thread. */
    void setParameters (const EngineParameters& snapshot);

    /** Processes `numSamples` samples of the first `numChannels` (at most 12)
        channels in place, then updates the meters. Does nothing before
        `prepare`. Audio thread; never allocates. */
    void process (float* const* channels, int numChannels, int numSamples);

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    Layout getLayout() const noexcept { return layout; }
    const EngineParameters& getParameters() const noexcept { return params; }
    const EngineMeters& getMeters() const noexcept { return meters; }

private:
    void updateMeters();

    double sampleRate = 48000.0;
    Layout layout = Layout::Stereo;
    bool prepared = false;
    bool snapPending = true;
    EngineParameters params;
    EngineMeters meters;

    double motionTime = 0.0;   ///< motion clock, seconds
    std::array<double, kNumChannels> wetPeak {}, inputPeak {}, outputPeak {};
};

} // namespace tnmx

#pragma once

#include "engine/EngineParameters.h"
#include "engine/Filters.h"
#include "engine/LaneKernels.h"
#include "engine/VoiceBus.h"

#include <array>
#include <cstdint>

namespace tnmx
{

struct EngineMeters;

/** Largest magnitude an output sample may take (+24 dBFS): far above any
    musical level, so that float hosts carry levels above 0 dBFS and a dry
    signal passes unchanged, yet a runaway never leaves the plug-in. */
inline constexpr double kOutputLimit = 16.0;

/** An output sample within the guard: held to +-kOutputLimit, and silence
    for anything not finite. */
inline double guardOutput (double v) noexcept
{
    return v >= -kOutputLimit && v <= kOutputLimit ? v : (v > kOutputLimit ? kOutputLimit : (v < -kOutputLimit ? -kOutputLimit : 0.0));
}

/** The end of every channel: the wet signal through the low and high cut,
    mixed with the dry input, at output gain, within the output guard; and the
    peak meters of input, wet and output. A bypassed LFE passes without
    echoes (only kept finite). During a bypass fade the result is mixed with
    the untouched input. Audio thread, except `prepare`. */
class OutputStage
{
public:
    /** Sets the filters and glides for `sampleRate`. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter states and the peak accumulators. */
    void reset() noexcept;

    /** Once per block: dry, wet and output gain targets (kill silences only
        the echoes) and the cut filters. */
    void setTargets (const EngineParameters& params) noexcept;

    /** Starts the gain glides exactly at their targets. */
    void snap() noexcept;

    /** Glides the three gains over the next n samples of the pass. */
    void stepGains (int n) noexcept;

    /** Writes samples start..start+n of every channel of the block from the
        bus's input and wet signal; the channels whose bit is set in
        `lfeThrough` as bypassed LFEs. `bypassShare`, when not null, is the
        share of the untouched input in each sample of the pass. */
    void run (const VoiceBus& bus, float* const* channels, std::uint32_t lfeThrough, int start, int n,
              const double* bypassShare = nullptr) noexcept;

    /** Meters a block that passes untouched. */
    void meterBypass (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** The block's peaks in dB and wet shares into `meters`; starts new peaks. */
    void takeMeters (EngineMeters& meters) noexcept;

private:
    template <bool mixing>
    void mixChannel (const VoiceBus& bus, int c, const double* wet, float* out, int n, const double* bypassShare) noexcept;
    void runLfeThrough (const VoiceBus& bus, int c, float* out, int n, const double* bypassShare) noexcept;

    // The twelve channels' low and high cuts as lanes of one recursion; the
    // channels share the coefficients, which follow the cutoff.
    CutLanes lowLanes, highLanes;
    CutShape lowShape, highShape;
    double sampleRate = 48000.0;
    bool lowCutOn = false, highCutOn = false;
    double lowCutFrom = -1.0, highCutFrom = -1.0;   ///< the cutoffs the coefficients were computed for
    alignas (32) double lanes[kChunk * kNumChannels] {};   ///< the pass's wet signal, sample by sample
    std::array<Chunk, kNumChannels> filtered {};
    Smoother dryGain, wetGain, outputGain;
    Chunk dry {}, wetG {}, outG {};
    std::array<double, kNumChannels> wetPeak {}, inputPeak {}, outputPeak {};
    /** The channels metered since the last takeMeters: the peaks beyond them are 0. */
    int meteredChannels = 0;
};

} // namespace tnmx

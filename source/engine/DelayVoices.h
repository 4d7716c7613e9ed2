#pragma once

#include "engine/DelayLine.h"
#include "engine/Filters.h"
#include "engine/ParameterIds.h"
#include "engine/VoiceBus.h"
#include "engine/VoiceKernels.h"

#include <array>

namespace tnmx
{

/** A bank of N delay voices, each its own line with a smoothed delay, gain and
    feedback, a read head pair and an air filter in the feedback path: the
    channel voices and the taps are such banks. Audio thread, except `prepare`. */
template <int N>
class DelayVoices
{
public:
    /** Sizes the lines for `sampleRate` and sets the glide time constants
        (seconds). Allocates. */
    void prepare (double sampleRate, double delayTau, double gainTau, double feedbackTau);

    /** Clears the lines and the air filters. */
    void reset() noexcept;

    /** Puts every smoother at its target and every head at its delay. */
    void snap() noexcept;

    /** Runs the voices `vs[0..count)` over the next n samples: voice v reads
        in[v] and writes gain x read into out[v]. */
    void run (const int* vs, int count, const double* const* in, double* const* out, bool dopplerFree, int n) noexcept;

    std::array<DelayLine, N> lines;
    std::array<Smoother, N> delay, gain, feedback;   // samples, linear, fraction
    std::array<DopplerFreeReader, N> readers;
    std::array<AirFilter, N> air;

private:
    template <int K, bool dopplerFree, bool airOn, bool steady>
    void runVoices (const int* vs, const double* const* in, double* const* out, int n) noexcept;

    /** The voices vs[0..count) whose reads were done ahead: their air filters
        side by side as lanes, then each voice's gain, feedback and line
        writes, as block loops where the gain and feedback stand still. */
    void runSteady (const int* vs, int count, const double* const* in, double* const* out, bool dopplerFree, bool airOn,
                    int n) noexcept;

    /** Reads voice v's heads for the whole pass into readScratch[v], when
        every head stays far enough behind the writes of the pass. */
    bool readAhead (int v, bool dopplerFree, int n) noexcept;

    float fadeStep = 1.0f;   ///< per sample, so that a crossfade lasts 25 ms
    std::array<Chunk, N> readScratch {};   ///< reads done ahead of the pass, by voice

    // The moving heads' tables and scratch space.
    CrossfadeTable crossfade;
    GlideTable delayGlide;
    Chunk otherScratch {}, delayScratch {};
    alignas (32) double airScratch[kChunk * 16] {};   ///< the air filters' lanes, sample by sample
};

extern template class DelayVoices<kNumChannels>;
extern template class DelayVoices<kNumTaps>;

} // namespace tnmx

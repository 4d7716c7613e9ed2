#pragma once

#include "engine/VoiceBus.h"

#include <array>

namespace tnmx
{

/** The crossfades that keep switches from clicking: bypass (about 10 ms
    between the processed and the untouched signal) and mode (about 25 ms
    between the voices of the mode left and those of the mode chosen). Each
    fade is linear and per sample, so it lasts the same whatever the host's
    block size. A fading group's output and the input it writes into its lines
    fade together, so that the lines of a group that stops end in silence and
    start again from it, and the echoes of a resumed group do not click when
    the heads reach the point where the writing stopped. Audio thread. */
class SwitchFades
{
public:
    static constexpr int kNumModes = 3;

    void prepare (double sampleRate) noexcept;

    /** Once per block: where the fades are heading. */
    void setTargets (bool bypass, int mode) noexcept;

    /** Every fade at its target. */
    void snap() noexcept;

    /** Bypassed, with the fade into it over: nothing needs to run. */
    bool fullyBypassed() const noexcept { return bypassTarget && bypassMix >= 1.0; }

    /** Whether mode group `m` may sound in this block: the mode in force, or
        one still fading out. Valid after `setTargets`. */
    bool modeLive (int m) const noexcept { return m == modeTarget || modeMix[(std::size_t) m] > 0.0; }

    /** Whether mode group `m` sounds at any point in the next pass. */
    bool modeRunning (int m) const noexcept { return modeRuns[(std::size_t) m]; }

    /** The per-sample values of the next n samples (n <= kChunk), then moves on. */
    void step (int n) noexcept;

    /** For the pass just stepped: the share of the untouched signal, or null
        when it is 0 throughout (nothing to mix). */
    const double* bypassShare() const noexcept { return bypassFading ? bypassScratch.data() : nullptr; }

    /** For the pass just stepped: the level of mode group m's output, or null
        when it is 1 throughout. */
    const double* modeLevel (int m) const noexcept { return modeFading[(std::size_t) m] ? levelScratch[(std::size_t) m].data() : nullptr; }

    /** For the pass just stepped: the gain of the input mode group m writes
        into its lines (its level, and 0 while bypassed), or null when it is 1
        throughout. */
    const double* modeFeed (int m) const noexcept
    {
        return feedFading[(std::size_t) m] ? feedScratch[(std::size_t) m].data() : nullptr;
    }

    /** The same for voices that sound in every mode (the LFE's echo). */
    const double* sharedFeed() const noexcept { return bypassFading ? sharedFeedScratch.data() : nullptr; }

private:
    double bypassStep = 1.0, modeStep = 1.0;   ///< per sample
    bool bypassTarget = false;
    int modeTarget = 0;
    double bypassMix = 0.0;                    ///< 0 processed .. 1 untouched
    std::array<double, kNumModes> modeMix { 1.0, 0.0, 0.0 };

    std::array<bool, kNumModes> modeRuns { true, false, false }, modeFading {}, feedFading {};
    bool bypassFading = false;
    Chunk bypassScratch {}, sharedFeedScratch {};
    std::array<Chunk, kNumModes> levelScratch {}, feedScratch {};
};

} // namespace tnmx

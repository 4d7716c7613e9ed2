#pragma once

#include "engine/DelayVoices.h"
#include "engine/EngineParameters.h"
#include "engine/VoiceBus.h"

#include <cstdint>

namespace tnmx
{

/** CHANNELS mode: one delay voice per loudspeaker, fed from its own input and
    sounding on its own channel. Voice 3 also gives the LFE its echo in the
    other modes. Audio thread, except `prepare`. */
class ChannelVoices
{
public:
    /** Sizes the twelve lines for `sampleRate`. Allocates. */
    void prepare (double sampleRate);

    void reset() noexcept { voices.reset(); }

    /** Once per block: delay, gain, feedback and air targets of the voices
        whose bit is set in `voiceMask` (all twelve by default, whether or not
        the bus has their channel). A voice whose targets follow the same
        parameters already keeps them: `changed` says the parameters are not
        those of the last call. */
    void setTargets (const EngineParameters& params, double sampleRate, std::uint32_t voiceMask = ~0u,
                     bool changed = true) noexcept;

    /** Starts every voice exactly at its targets. */
    void snap() noexcept { voices.snap(); }

    /** The voices of channels `cs[0..count)` over the next n samples: each
        reads its channel's input (times `feed` when not null) and writes its
        echo (times `level` when not null) into that channel's wet. */
    void run (const int* cs, int count, VoiceBus& bus, bool dopplerFree, int n, const double* feed = nullptr,
              const double* level = nullptr) noexcept;

    const DelayLine& getLine (int c) const noexcept { return voices.lines[(std::size_t) c]; }
    const DopplerFreeReader& getReader (int c) const noexcept { return voices.readers[(std::size_t) c]; }
    const AirFilter& getAir (int c) const noexcept { return voices.air[(std::size_t) c]; }

private:
    DelayVoices<kNumChannels> voices;
    std::array<Chunk, kNumChannels> fedScratch {};
    std::uint32_t targetsCurrent = 0;   ///< the voices whose targets follow the parameters of the last call
};

} // namespace tnmx

#pragma once

#include "engine/DelayVoices.h"
#include "engine/EngineParameters.h"
#include "engine/Motion.h"
#include "engine/Panner3D.h"
#include "engine/SpeakerRamp.h"
#include "engine/VoiceBus.h"

#include <array>
#include <cstdint>

namespace tnmx
{

/** TAPS mode: sixteen delay voices, each fed from a routing group or one
    channel, placed in space by its azimuth, elevation and distance, moved by
    the motion and panned onto the loudspeakers. Audio thread, except `prepare`. */
class TapVoices
{
public:
    /** Sizes the sixteen lines for `sampleRate`, gains to 0. Allocates. */
    void prepare (double sampleRate);

    void reset() noexcept { voices.reset(); }

    /** Once per block of numSamples: each tap's delay time into `delayMs`;
        when `live` (the taps may sound in this block), the delay, gain,
        feedback and air targets, positions at motion clock `motionTime` and
        the loudspeaker ramps (every block, or in blocks shorter than
        kPanInterval every few blocks, each ramp then spanning those blocks),
        which start at their targets when `resume`.
        What follows from `params` alone is worked out again only when
        `changed` (the parameters are not those of the last call) or when the
        taps were not live last time. */
    void setTargets (const EngineParameters& params, double sampleRate, const Motion& motion, double motionTime,
                     const Panner3D& panner, int numSamples, std::array<double, kNumTaps>& delayMs, bool live = true,
                     bool resume = false, bool changed = true) noexcept;

    /** Starts every tap exactly at its targets, gains included. */
    void snap() noexcept;

    /** One pass of n samples: the routing sums (times `feed` when not null),
        the sixteen voices, panning (times `level` when not null) into the
        bus's wet signal. */
    void run (const EngineParameters& params, VoiceBus& bus, int n, const double* feed = nullptr,
              const double* level = nullptr) noexcept;

    /** Ends the loudspeaker ramps at their targets when they end with this block. */
    void finishBlock() noexcept;

    const DelayLine& getLine (int j) const noexcept { return voices.lines[(std::size_t) j]; }
    const AirFilter& getAir (int j) const noexcept { return voices.air[(std::size_t) j]; }

private:
    DelayVoices<kNumTaps> voices;
    std::array<SpeakerRamp, kNumTaps> ramps {};
    bool targetsCurrent = false;   ///< the live targets follow the parameters of the last call
    PanSchedule pan;
    std::array<bool, kNumTaps> sounding {};   ///< what each tap's ramp was last set for: its place or 0
    // Per loudspeaker the taps that reach it (a gain or a step not 0), in
    // tap order, worked out again when a ramp is set or ends.
    std::array<std::array<std::uint8_t, kNumTaps>, kNumChannels> reach {};
    std::array<std::uint8_t, kNumChannels> reachCount {};
    bool reachStale = true;
    std::array<PannedPlace, kNumTaps> places {};   ///< each tap's gains where it was last panned
    std::array<double, kNumTaps> phase {};
    // The distance and level gains as last computed, and what from (a
    // library pow each, while they seldom change).
    std::array<double, kNumTaps> distanceFrom {}, distanceGain {}, levelFrom {}, levelGain {};
    std::array<Chunk, 4> routeScratch {};
    std::array<Chunk, kNumTaps> outScratch {};
    std::array<Chunk, kNumChannels> fedScratch {};
    Chunk zeroScratch {};
};

} // namespace tnmx

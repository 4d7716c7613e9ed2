#pragma once

#include "engine/ParameterIds.h"

#include <array>

/** The ballistics of the editor's level meters: an input and an output meter
    per bus channel, and the channel's share of the wet signal. A bar jumps
    up to each new peak and falls back at kFallDbPerSecond; its hold mark,
    which the numeric peak reads, stays at the highest recent peak for
    kHoldSeconds, then falls at the same rate. A peak above 0 dBFS latches
    the meter's clip mark until clearClips. Each frame feeds it the largest
    peaks since the frame before, so a peak shorter than a frame is still
    shown. Message thread. */
class LevelMeters
{
public:
    static constexpr float kFloorDb = -60.0f;           ///< bottom of the scale
    static constexpr float kTopDb = 0.0f;               ///< top of the scale
    static constexpr float kFallDbPerSecond = 20.0f;
    static constexpr double kHoldSeconds = 2.0;

    /** The marks the scale is labelled at, top first (dB). */
    static constexpr std::array<float, 5> kScaleMarksDb { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };

    using Peaks = std::array<float, tnmx::kNumChannels>;

    struct Meter
    {
        float levelDb = kFloorDb;     ///< the bar, kFloorDb.. (above kTopDb while the signal is)
        float holdDb = kFloorDb;      ///< the hold mark and numeric peak, never below levelDb
        double holdAge = 0.0;         ///< seconds since the hold mark was last raised
        bool clipped = false;         ///< a peak above 0 dBFS came since the last clearClips
    };

    struct Channel
    {
        Meter input, output;
        float wetShare = 0.0f;        ///< 0..100: wet peak over the frame's largest wet peak; 0 without wet signal
    };

    /** Advances the meters by `seconds` with the largest input, output and
        wet peaks (dB) of each channel since the last frame; a value at or
        below the floor (such as PeakHold::kNothing: no audio ran) lets the
        bars fall. */
    void update (const Peaks& inputPeakDb, const Peaks& outputPeakDb, const Peaks& wetPeakDb, double seconds) noexcept;

    /** Puts out every clip mark (a click on one). */
    void clearClips() noexcept;

    /** The clip marks, input then output per channel, to keep them while no
        editor is open, and to light them again in the next one. */
    using ClipMarks = std::array<bool, 2 * tnmx::kNumChannels>;
    ClipMarks clipMarks() const noexcept;
    void restoreClipMarks (const ClipMarks&) noexcept;

    const Channel& channel (int index) const noexcept;

    /** Where `db` sits on the scale, 0 at the floor to 1 at the top: linear in
        dB between the marks, with the top 12 dB given two fifths of the
        length so that the levels that matter most read finely. */
    static float scalePosition (float db) noexcept;

private:
    static void advance (Meter& meter, float peakDb, double seconds) noexcept;

    std::array<Channel, tnmx::kNumChannels> channels {};
};

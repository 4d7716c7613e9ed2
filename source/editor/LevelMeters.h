#pragma once

#include "engine/ParameterIds.h"

#include <array>

/** The ballistics of the editor's level meters, one per bus channel: the bar
    jumps up to each new peak and falls back at kFallDbPerSecond; a hold mark
    stays at the highest recent peak for kHoldSeconds, then falls at the same
    rate. Each frame feeds it the largest peaks since the frame before, so a
    peak shorter than a frame is still shown. Message thread. */
class LevelMeters
{
public:
    static constexpr float kFloorDb = -60.0f;           ///< bottom of the scale
    static constexpr float kTopDb = 0.0f;               ///< top of the scale
    static constexpr float kFallDbPerSecond = 20.0f;
    static constexpr double kHoldSeconds = 1.0;

    struct Channel
    {
        float levelDb = kFloorDb;     ///< the bar, kFloorDb..
        float holdDb = kFloorDb;      ///< the hold mark, never below levelDb
        double holdAge = 0.0;         ///< seconds since the hold mark was last raised
        float wetShare = 0.0f;        ///< 0..100: wet peak over the frame's largest wet peak; 0 without wet signal
    };

    /** Advances the meters by `seconds` with the largest output and wet peaks
        (dB) of each channel since the last frame; a value at or below the
        floor (such as PeakHold::kNothing: no audio ran) lets the bar fall. */
    void update (const std::array<float, tnmx::kNumChannels>& outputPeakDb,
                 const std::array<float, tnmx::kNumChannels>& wetPeakDb, double seconds) noexcept;

    const Channel& channel (int index) const noexcept;

    /** Where `db` sits on the scale, 0 at the floor to 1 at the top. */
    static float scalePosition (float db) noexcept;

private:
    std::array<Channel, tnmx::kNumChannels> channels {};
};

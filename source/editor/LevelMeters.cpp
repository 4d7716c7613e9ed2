/*
 * Turns each frame's peak readings into meter state that moves smoothly. update sanitises the
 * elapsed time, passes each channel's input and output peaks through advance, then sets wet shares
 * relative to the loudest wet channel of that frame. Levels, holds and clip marks carry over
 * between calls, whereas wet shares are recomputed from scratch. scalePosition is stateless and
 * maps dB to a bar position.
 */
#include "editor/LevelMeters.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The scale's knots, floor to top: dB and position. */
constexpr std::array<std::pair<float, float>, 6> kKnots { { { -60.0f, 0.0f },
                                                            { -48.0f, 0.10f },
                                                            { -24.0f, 0.36f },
                                                            { -12.0f, 0.60f },
                                                            { -6.0f, 0.80f },
                                                            { 0.0f, 1.0f } } };
// Only the ends are checked; scalePosition also needs the dB values strictly ascending, since it
// divides by their differences.
static_assert (kKnots.front().first == LevelMeters::kFloorDb && kKnots.back().first == LevelMeters::kTopDb);
} // namespace

void LevelMeters::advance (Meter& meter, float peakDb, double dt) noexcept
{
    const auto fall = (float) (kFallDbPerSecond * dt);

    // +inf (a host's broken sample) clips; no number is no level.
    if (peakDb > kTopDb)
        meter.clipped = true;
    // An infinite peak becomes the floor here, so the clip test has to come first.
    const float peak = std::isfinite (peakDb) ? std::max (peakDb, kFloorDb) : kFloorDb;

    meter.levelDb = std::max (peak, std::max (meter.levelDb - fall, kFloorDb));

    // Equality counts too, so a steady level keeps restarting the hold time.
    if (meter.levelDb >= meter.holdDb)
    {
        meter.holdDb = meter.levelDb;
        meter.holdAge = 0.0;
    }
    else
    {
        meter.holdAge += dt;
        if (meter.holdAge > kHoldSeconds)
            meter.holdDb = std::max (meter.holdDb - fall, meter.levelDb);
    }
}

void LevelMeters::update (const Peaks& inputPeakDb, const Peaks& outputPeakDb, const Peaks& wetPeakDb, double seconds) noexcept
{
    // A zero step still raises bars and latches clips; nothing falls.
    const double dt = std::isfinite (seconds) ? std::clamp (seconds, 0.0, 1.0) : 0.0;

    // Shares against the largest wet peak of the frame; none without wet signal.
    float largestWet = kFloorDb;
    for (auto db : wetPeakDb)
        if (std::isfinite (db))
            largestWet = std::max (largestWet, db);

    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        auto& ch = channels[c];
        advance (ch.input, inputPeakDb[c], dt);
        advance (ch.output, outputPeakDb[c], dt);

        const float wet = std::isfinite (wetPeakDb[c]) ? wetPeakDb[c] : kFloorDb;
        // A channel 6 dB below the loudest gets about 50, the loudest itself 100.
        ch.wetShare = largestWet > kFloorDb && wet > kFloorDb ? 100.0f * std::pow (10.0f, (wet - largestWet) / 20.0f) : 0.0f;
    }
}

void LevelMeters::clearClips() noexcept
{
    for (auto& ch : channels)
        ch.input.clipped = ch.output.clipped = false;
}

LevelMeters::ClipMarks LevelMeters::clipMarks() const noexcept
{
    // All inputs come first, then all outputs; restoreClipMarks relies on the same layout.
    ClipMarks marks {};
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        marks[c] = channels[c].input.clipped;
        marks[channels.size() + c] = channels[c].output.clipped;
    }
    return marks;
}

void LevelMeters::restoreClipMarks (const ClipMarks& marks) noexcept
{
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        channels[c].input.clipped = marks[c];
        channels[c].output.clipped = marks[channels.size() + c];
    }
}

const LevelMeters::Channel& LevelMeters::channel (int index) const noexcept
{
    return channels[(std::size_t) std::clamp (index, 0, tnmx::kNumChannels - 1)];
}

float LevelMeters::scalePosition (float db) noexcept
{
    // Written as db <= floor, this would let NaN through to the last return, showing full scale.
    if (! (db > kKnots.front().first))
        return 0.0f;   // at or below the floor, or no number
    if (db >= kKnots.back().first)
        return 1.0f;

    for (std::size_t k = 1; k < kKnots.size(); ++k)
        if (db <= kKnots[k].first)
        {
            // For -9 dB: 0.60 + 0.20 * 3 / 6 = 0.70.
            const auto [d0, p0] = kKnots[k - 1];
            const auto [d1, p1] = kKnots[k];
            return p0 + (p1 - p0) * (db - d0) / (d1 - d0);
        }
    return 1.0f;
}

#include "editor/LevelMeters.h"

#include <algorithm>
#include <cmath>

void LevelMeters::update (const std::array<float, tnmx::kNumChannels>& outputPeakDb,
                          const std::array<float, tnmx::kNumChannels>& wetPeakDb, double seconds) noexcept
{
    const double dt = std::isfinite (seconds) ? std::clamp (seconds, 0.0, 1.0) : 0.0;
    const auto fall = (float) (kFallDbPerSecond * dt);

    // Shares against the largest wet peak of the frame; none without wet signal.
    float largestWet = kFloorDb;
    for (auto db : wetPeakDb)
        if (std::isfinite (db))
            largestWet = std::max (largestWet, db);

    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        auto& ch = channels[c];
        const float peak = std::isfinite (outputPeakDb[c]) ? std::max (outputPeakDb[c], kFloorDb) : kFloorDb;

        ch.levelDb = std::max (peak, std::max (ch.levelDb - fall, kFloorDb));

        if (ch.levelDb >= ch.holdDb)
        {
            ch.holdDb = ch.levelDb;
            ch.holdAge = 0.0;
        }
        else
        {
            ch.holdAge += dt;
            if (ch.holdAge > kHoldSeconds)
                ch.holdDb = std::max (ch.holdDb - fall, ch.levelDb);
        }

        const float wet = std::isfinite (wetPeakDb[c]) ? wetPeakDb[c] : kFloorDb;
        ch.wetShare = largestWet > kFloorDb && wet > kFloorDb ? 100.0f * std::pow (10.0f, (wet - largestWet) / 20.0f) : 0.0f;
    }
}

const LevelMeters::Channel& LevelMeters::channel (int index) const noexcept
{
    return channels[(std::size_t) std::clamp (index, 0, tnmx::kNumChannels - 1)];
}

float LevelMeters::scalePosition (float db) noexcept
{
    if (! std::isfinite (db))
        return 0.0f;
    return std::clamp ((db - kFloorDb) / (kTopDb - kFloorDb), 0.0f, 1.0f);
}

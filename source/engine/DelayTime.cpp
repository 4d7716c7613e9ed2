/*
 * Turns time settings into delay lengths with pure functions that share no state. The channel and
 * tap entry points pick their settings and pass through `delayTimeMs`, which applies tempo first
 * and wall snapping second; `delayTargetSamples` then converts to samples. The rest derive air
 * amounts and gain.
 */
#include "engine/DelayTime.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tnmx
{

namespace
{
    constexpr double kSpeedOfSound = 343.0;   // m/s
    constexpr double kMaxTimeMs = 5000.0;
} // namespace

double divisionBeats (int division) noexcept
{
    static constexpr std::array<double, 7> kBeats { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625 };
    return kBeats[(std::size_t) std::clamp (division, 0, 6)];
}

double tempoInUse (const EngineParameters& params) noexcept
{
    return std::isfinite (params.hostBpm) && params.hostBpm > 0.0 ? params.hostBpm : params.bpm;
}

double beatLengthMs (double bpm) noexcept
{
    // The branches meet at 20 bpm, where a beat lasts 3000 ms, and zero or negative tempos never
    // reach the division.
    return bpm < 20.0 ? 3000.0 : 60000.0 / std::min (bpm, 320.0);
}

double effectiveTempo (double bpm) noexcept
{
    return 60000.0 / beatLengthMs (bpm);
}

double syncedTimeMs (const EngineParameters& params, double timeMs, int division, int timing) noexcept
{
    double time = timeMs;
    if (params.tempoSync)
    {
        const double feel = timing == 1 ? 1.5 : (timing == 2 ? 2.0 / 3.0 : 1.0);
        // Swing stretches the time by up to half. At 120 bpm, division 2, timing 1 and swing 50
        // give 500 * 1 * 1.5 * 1.25 = 937.5 ms.
        const double swing = params.swing < 0.0 ? 1.0 : 1.0 + std::min (params.swing, 100.0) * 0.5 / 100.0;
        time = beatLengthMs (tempoInUse (params)) * divisionBeats (division) * feel * swing;
    }
    return std::clamp (time, 0.0, kMaxTimeMs);
}

double wallSnappedTimeMs (double roomSize, double timeMs, double distanceMetres) noexcept
{
    const double room = std::clamp (roomSize, 3.0, 40.0);
    const double d = std::clamp (distanceMetres, 0.0, room * 0.5);
    const double c0 = (room - d) / kSpeedOfSound * 1000.0;
    const double c1 = (room + d) / kSpeedOfSound * 1000.0;
    // The nearer candidate wins and a tie takes the shorter. A 10 m room at 2 m gives 23.3 and
    // 35.0 ms, so 28 ms becomes 23.3, and any longer time ends at 35.0.
    const double snapped = std::abs (timeMs - c0) <= std::abs (timeMs - c1) ? c0 : c1;
    return std::clamp (snapped, 0.0, kMaxTimeMs);
}

double delayTimeMs (const EngineParameters& params, double timeMs, int division, int timing,
                    double distanceMetres) noexcept
{
    const double time = syncedTimeMs (params, timeMs, division, timing);
    return params.wallSnap ? wallSnappedTimeMs (params.roomSize, time, distanceMetres) : time;
}

double channelDelayTimeMs (const EngineParameters& params, int channel) noexcept
{
    const auto& ch = params.channels[(std::size_t) std::clamp (channel, 0, kNumChannels - 1)];
    // Distance 0 makes both wall candidates equal, so with snapping on the room size alone sets
    // the time.
    return delayTimeMs (params, ch.time, ch.division, ch.timing, 0.0);
}

double tapDelayTimeMs (const EngineParameters& params, int tap) noexcept
{
    constexpr double kFullDistanceMetres = 20.0;
    const auto& t = params.taps[(std::size_t) std::clamp (tap, 0, kNumTaps - 1)];
    return delayTimeMs (params, t.time, t.division, t.timing, std::clamp (t.distance, 0.0, 1.0) * kFullDistanceMetres);
}

double delayTargetSamples (double timeMs, double sampleRate, double maxDelaySamples) noexcept
{
    // The lower bound is applied last, so the result is at least 1 sample even for a time of 0.
    return std::max (1.0, std::min (timeMs * 0.001 * sampleRate, maxDelaySamples));
}

double channelAirAmount (double unsnappedTimeMs, double airFraction, double feedback) noexcept
{
    const double air = std::clamp (airFraction, 0.0, 1.0);
    const double fb = std::clamp (feedback, 0.0, 0.95);
    // 2500 ms with full air and feedback 0.5 gives 0.5 * 40 * 5 = 100.
    return unsnappedTimeMs / kMaxTimeMs * 40.0 * air * (1.0 + 8.0 * fb);
}

double tapAirAmount (double distance, double airFraction, double feedback) noexcept
{
    const double air = std::clamp (airFraction, 0.0, 1.0);
    const double fb = std::clamp (feedback, 0.0, 0.95);
    return std::clamp (distance, 0.0, 1.0) * 40.0 * air * (1.0 + 8.0 * fb);
}

double levelToGain (double db) noexcept
{
    // The floor gives exact silence, which the power alone would never reach.
    return db <= -99.0 ? 0.0 : std::pow (10.0, std::min (db, 120.0) / 20.0);
}

} // namespace tnmx

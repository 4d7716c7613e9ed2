#pragma once

#include <vector>

namespace tnmx
{

/** The level below which an echogram shows nothing, in dB of the click. */
inline constexpr double kEchoFloorDb = -60.0;

/** One echo of an impulse response. */
struct Echo
{
    int channel = 0;        ///< the loudspeaker: its row in the layout's table
    int sample = 0;         ///< samples after the click
    double timeMs = 0.0;    ///< the same, in milliseconds
    double levelDb = 0.0;   ///< the peak's magnitude, in dB of the click
};

/** The echoes of an impulse response with one row per loudspeaker, in time
    order (then loudspeaker order): every sample from `firstSample` on whose
    magnitude is above `floorDb` and the largest within `separationMs` on
    either side (the first of equal ones). The window keeps the few samples an
    interpolated read spreads one echo over, and the ringing of the wet
    filters after it, from counting as echoes of their own; two echoes closer
    than it are one peak, as they are one peak to the ear.

    `channels[c]` holds `numSamples` samples of loudspeaker c, the click at
    sample 0; `firstSample` 1 leaves the dry click out. Any thread; allocates
    the result. */
std::vector<Echo> findEchoes (const float* const* channels, int numChannels, int numSamples, double sampleRate,
                              int firstSample = 1, double floorDb = kEchoFloorDb, double separationMs = 1.0);

/** The sample of the latest echo above `floorDb` in `echoes`, or -1. Any thread. */
int lastEchoSample (const std::vector<Echo>& echoes) noexcept;

} // namespace tnmx

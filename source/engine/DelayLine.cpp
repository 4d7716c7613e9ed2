/*
 * Sizes and clears the delay line's storage, and computes the crossfade weight its reader uses.
 * `prepare` sets the length, mask and longest delay together, since reads depend on their
 * agreement.
 */
#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

int delayLineLength (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double needed = std::max (5.1 * rate, 2.0) + 4.0;
    // At 48 kHz 244804 samples are needed, so doubling stops at 262144.
    int length = 4;
    while ((double) length < needed && length < (1 << 30))
        length <<= 1;
    return length;
}

void DelayLine::prepare (double sampleRate)
{
    const int length = delayLineLength (sampleRate);
    buffer.assign ((std::size_t) length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
    maxDelay = (double) (length - 4);
}

void DelayLine::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

double DopplerFreeReader::crossfadeWeight (float fade) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    return 0.5 - 0.5 * std::cos (pi * (double) fade);
}

} // namespace tnmx

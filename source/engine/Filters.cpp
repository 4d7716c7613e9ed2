/*
 * Works out the coefficients of the control smoother, the air lowpass and the cut filters; the
 * per-sample steps that use them are inline in the header. Each filter's prepare stores the rate
 * its setCutoff divides by, so a new rate must be stored before a cutoff is computed.
 */
#include "engine/Filters.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    constexpr double kPi = 3.14159265358979323846;

    double usableRate (double rate) noexcept
    {
        return rate > 0.0 ? rate : 48000.0;
    }
} // namespace

void Smoother::prepare (double tauSeconds, double sampleRate) noexcept
{
    coefficient = sampleRate > 0.0 ? 1.0 - std::exp (-1.0 / (tauSeconds * sampleRate)) : 1.0;
}

//==============================================================================
void AirFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = usableRate (newSampleRate);
    setCutoff (std::min (0.45 * sampleRate, 20000.0));
    state = 0.0;
}

double AirFilter::airCutoffHz (double amount, double rate) noexcept
{
    // At 48 kHz an amount of 40 gives 20000 x e^-1.4, about 4932 Hz, while 100 would give about
    // 604 Hz and is raised to 900.
    return std::min (0.45 * usableRate (rate), std::clamp (20000.0 * std::exp (-0.035 * amount), 900.0, 20000.0));
}

void AirFilter::update (double amount) noexcept
{
    if (amount > 0.001)
    {
        enabled = true;
        const double hz = airCutoffHz (amount, sampleRate);
        if (hz != cutoffHz)
            setCutoff (hz);
    }
    else
    {
        if (enabled)
            state = 0.0;
        enabled = false;
    }
}

void AirFilter::setCutoff (double hz) noexcept
{
    cutoffHz = hz;
    const double g = std::tan (kPi * hz / sampleRate);
    coefficient = g / (1.0 + g);
}

//==============================================================================
void CutFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = usableRate (newSampleRate);
    // The shape is left as it was, so after a rate change it fits only once setCutoff has run
    // again.
    ic1eq = ic2eq = 0.0;
}

void CutFilter::setCutoff (double hz) noexcept
{
    const double f = hz < 5.0 ? 5.0 : std::min (hz, 0.45 * sampleRate);
    const double g = std::tan (kPi * f / sampleRate);
    auto& s = shape;
    s.k = 1.4142135623730951;
    s.a1 = 1.0 / (1.0 + g * (g + s.k));
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
}

} // namespace tnmx

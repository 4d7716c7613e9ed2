#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kZeroCrossings = 32;     // each side of the kernel's centre
    constexpr double kKaiserBeta = 9.0;    // about -90 dB side lobes
    constexpr double kPassband = 0.95;     // cutoff, as a share of the lower Nyquist frequency

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
            if (term < sum * 1e-17)
                break;
        }
        return sum;
    }
} // namespace

std::vector<float> resampleResponse (const float* response, int length, double fromRateHz, double toRateHz)
{
    if (length <= 0 || ! (fromRateHz > 0.0) || ! (toRateHz > 0.0))
        return {};
    if (fromRateHz == toRateHz)
        return std::vector<float> (response, response + length);

    const double ratio = toRateHz / fromRateHz;
    // Cutoff in cycles per input sample, times two: 1 is the input's Nyquist.
    const double cutoff = std::min (1.0, ratio) * kPassband;
    const double halfWidth = kZeroCrossings / cutoff;   // in input samples
    const double windowNorm = besselI0 (kKaiserBeta);
    const int outLength = (int) std::ceil (length * ratio);

    std::vector<float> out ((size_t) outLength);
    for (int m = 0; m < outLength; ++m)
    {
        const double t = m / ratio;
        const int first = std::max (0, (int) std::ceil (t - halfWidth));
        const int last = std::min (length - 1, (int) std::floor (t + halfWidth));
        double sum = 0.0;
        for (int k = first; k <= last; ++k)
        {
            const double d = t - k;
            const double u = d / halfWidth;
            const double window = besselI0 (kKaiserBeta * std::sqrt (std::max (0.0, 1.0 - u * u))) / windowNorm;
            const double arg = kPi * cutoff * d;
            const double sinc = std::abs (arg) < 1e-12 ? 1.0 : std::sin (arg) / arg;
            sum += response[k] * cutoff * sinc * window;
        }
        // The same filter at more samples per second sums more taps: 1/ratio
        // keeps its gain.
        out[(size_t) m] = (float) (sum / ratio);
    }
    return out;
}

} // namespace tnmx

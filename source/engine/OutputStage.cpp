#include "engine/OutputStage.h"

#include "engine/MorvexEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace tnmx
{

namespace
{
    float toDb (double v) noexcept
    {
        return v > 1.0e-12 ? (float) (20.0 * std::log10 (v)) : -240.0f;
    }

    /** `processed` mixed with the untouched input `in`, `share` of the latter. */
    inline double withUntouched (double processed, double in, double share) noexcept
    {
        return in + (processed - in) * (1.0 - share);
    }
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    for (auto& f : lowCut)
        f.prepare (sampleRate);
    for (auto& f : highCut)
        f.prepare (sampleRate);
    lowCutFrom = highCutFrom = -1.0;
    dryGain.prepare (0.020, sampleRate);
    wetGain.prepare (0.020, sampleRate);
    outputGain.prepare (0.020, sampleRate);
}

void OutputStage::reset() noexcept
{
    for (auto& f : lowCut)
        f.reset();
    for (auto& f : highCut)
        f.reset();
    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

void OutputStage::setTargets (const EngineParameters& params) noexcept
{
    // Kill silences only the echoes: the dry path stays at full level and the
    // lines keep running, so echoes return at once.
    const double w = params.kill ? 0.0 : std::clamp (params.dryWet, 0.0, 100.0) / 100.0;
    dryGain.target = 1.0 - w;
    wetGain.target = w;
    outputGain.target = std::pow (10.0, std::min (params.outputGain, 120.0) / 20.0);

    lowCutOn = params.lowCut > kLowCutOffHz;
    highCutOn = params.highCut < kHighCutOffHz;
    // Every channel's filters share their coefficients: a tan each, and only
    // when the cutoff moves.
    const auto follow = [] (std::array<CutFilter, kNumChannels>& filters, double& from, double hz)
    {
        if (hz == from)
            return;
        from = hz;
        filters[0].setCutoff (hz);
        for (auto& f : filters)
        {
            f.a1 = filters[0].a1;
            f.a2 = filters[0].a2;
            f.a3 = filters[0].a3;
            f.k = filters[0].k;
        }
    };
    follow (lowCut, lowCutFrom, params.lowCut);
    follow (highCut, highCutFrom, params.highCut);
}

void OutputStage::snap() noexcept
{
    for (auto* s : { &dryGain, &wetGain, &outputGain })
        s->snap();
}

void OutputStage::stepGains (int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        dry[(std::size_t) i] = dryGain.step();
        wetG[(std::size_t) i] = wetGain.step();
        outG[(std::size_t) i] = outputGain.step();
    }
}

void OutputStage::run (const VoiceBus& bus, float* const* channels, std::uint32_t lfeThrough, int start, int n,
                       const double* bypassShare) noexcept
{
    int cs[kNumChannels];
    int count = 0;
    for (int c = 0; c < bus.numChannels; ++c)
        if ((lfeThrough >> c & 1u) == 0)
            cs[count++] = c;

    // Two channels side by side, as the delay voices run: the filter states
    // of each form a chain from one sample to the next.
    const auto runAll = [&] (auto low, auto high)
    {
        constexpr bool lowOn = decltype (low)::value, highOn = decltype (high)::value;
        int k = 0;
        if (bypassShare != nullptr)
        {
            for (; k + 1 < count; k += 2)
                runChannels<2, lowOn, highOn, true> (cs + k, bus, channels, start, n, bypassShare);
            if (k < count)
                runChannels<1, lowOn, highOn, true> (cs + k, bus, channels, start, n, bypassShare);
            return;
        }
        for (; k + 1 < count; k += 2)
            runChannels<2, lowOn, highOn, false> (cs + k, bus, channels, start, n, nullptr);
        if (k < count)
            runChannels<1, lowOn, highOn, false> (cs + k, bus, channels, start, n, nullptr);
    };
    if (lowCutOn)
        highCutOn ? runAll (std::true_type {}, std::true_type {}) : runAll (std::true_type {}, std::false_type {});
    else
        highCutOn ? runAll (std::false_type {}, std::true_type {}) : runAll (std::false_type {}, std::false_type {});

    for (int c = 0; c < bus.numChannels; ++c)
        if ((lfeThrough >> c & 1u) != 0)
            runLfeThrough (bus, c, channels[c] + start, n, bypassShare);
}

template <int K, bool lowOn, bool highOn, bool mixing>
void OutputStage::runChannels (const int* cs, const VoiceBus& bus, float* const* channels, int start, int n,
                               const double* bypassShare) noexcept
{
    CutFilter low[K], high[K];
    const double* in[K];
    const double* wet[K];
    float* out[K];
    double wetMax[K], inMax[K], outMax[K];
    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        low[k] = lowCut[ci];
        high[k] = highCut[ci];
        in[k] = bus.in[ci].data();
        wet[k] = bus.wet[ci].data();
        out[k] = channels[cs[k]] + start;
        wetMax[k] = wetPeak[ci];
        inMax[k] = inputPeak[ci];
        outMax[k] = outputPeak[ci];
    }

    for (int i = 0; i < n; ++i)
    {
        const double d = dry[(std::size_t) i];
        const double wg = wetG[(std::size_t) i];
        const double og = outG[(std::size_t) i];
#pragma GCC unroll 2
        for (int k = 0; k < K; ++k)
        {
            double x = wet[k][i];
            if constexpr (lowOn)
                x = low[k].highpass (x);
            if constexpr (highOn)
                x = high[k].lowpass (x);

            const double wx = x * wg;
            double o = guardOutput ((in[k][i] * d + wx) * og);
            if constexpr (mixing)
                o = guardOutput (withUntouched (o, in[k][i], bypassShare[i]));
            wetMax[k] = std::max (wetMax[k], std::abs (wx));
            inMax[k] = std::max (inMax[k], std::abs (in[k][i]));
            outMax[k] = std::max (outMax[k], std::abs (o));
            out[k][i] = (float) o;
        }
    }

    for (int k = 0; k < K; ++k)
    {
        const auto ci = (std::size_t) cs[k];
        lowCut[ci] = low[k];
        highCut[ci] = high[k];
        wetPeak[ci] = wetMax[k];
        inputPeak[ci] = inMax[k];
        outputPeak[ci] = outMax[k];
    }
}

void OutputStage::runLfeThrough (const VoiceBus& bus, int c, float* out, int n, const double* bypassShare) noexcept
{
    // The LFE passes at output gain, unclipped, without echoes. Its wet filters
    // still follow its channel voice so that switching the bypass off later
    // starts from a settled state.
    const auto ci = (std::size_t) c;
    if (lowCutOn || highCutOn)
    {
        auto& low = lowCut[ci];
        auto& high = highCut[ci];
        const double* const wet = bus.wet[ci].data();
        for (int i = 0; i < n; ++i)
        {
            double x = wet[i];
            if (lowCutOn)
                x = low.highpass (x);
            if (highCutOn)
                x = high.lowpass (x);
        }
    }

    const double* const in = bus.in[ci].data();
    double inMax = inputPeak[ci], outMax = outputPeak[ci];
    for (int i = 0; i < n; ++i)
    {
        double o = std::clamp (outG[(std::size_t) i] * in[i], -(double) FLT_MAX, (double) FLT_MAX);
        if (bypassShare != nullptr)
            o = withUntouched (o, in[i], bypassShare[i]);
        inMax = std::max (inMax, std::abs (in[i]));
        outMax = std::max (outMax, std::abs (o));
        out[i] = (float) o;
    }
    inputPeak[ci] = inMax;
    outputPeak[ci] = outMax;
}

void OutputStage::meterBypass (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (x[i]));
        inputPeak[(std::size_t) c] = outputPeak[(std::size_t) c] = (double) peak;
    }
}

void OutputStage::takeMeters (EngineMeters& meters) noexcept
{
    double largestWet = 0.0;
    for (std::size_t i = 0; i < wetPeak.size(); ++i)
    {
        meters.inputPeakDb[i] = toDb (inputPeak[i]);
        meters.outputPeakDb[i] = toDb (outputPeak[i]);
        meters.wetPeakDb[i] = toDb (wetPeak[i]);
        largestWet = std::max (largestWet, wetPeak[i]);
    }

    for (std::size_t i = 0; i < wetPeak.size(); ++i)
        meters.wetShare[i] = largestWet > 1.0e-9 ? (float) (100.0 * wetPeak[i] / largestWet) : 0.0f;

    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

} // namespace tnmx

#include "engine/OutputStage.h"

#include "engine/MorvexEngine.h"
#include "engine/PeakDb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tnmx
{

namespace
{
    /** `processed` mixed with the untouched input `in`, `share` of the latter. */
    inline double withUntouched (double processed, double in, double share) noexcept
    {
        return in + (processed - in) * (1.0 - share);
    }
} // namespace

void OutputStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lowCutFrom = highCutFrom = -1.0;
    dryGain.prepare (0.020, sampleRate);
    wetGain.prepare (0.020, sampleRate);
    outputGain.prepare (0.020, sampleRate);
}

void OutputStage::reset() noexcept
{
    lowLanes.reset();
    highLanes.reset();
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
    const auto follow = [this] (CutShape& shape, double& from, double hz)
    {
        if (hz == from)
            return;
        from = hz;
        CutFilter f;
        f.prepare (sampleRate);
        f.setCutoff (hz);
        shape = f.shape;
    };
    follow (lowShape, lowCutFrom, params.lowCut);
    follow (highShape, highCutFrom, params.highCut);
}

void OutputStage::snap() noexcept
{
    for (auto* s : { &dryGain, &wetGain, &outputGain })
        s->snap();
}

void OutputStage::stepGains (int n) noexcept
{
    dryGain.steps (dry.data(), n);
    wetGain.steps (wetG.data(), n);
    outputGain.steps (outG.data(), n);
}

void OutputStage::run (const VoiceBus& bus, float* const* channels, std::uint32_t lfeThrough, int start, int n,
                       const double* bypassShare) noexcept
{
    const int numChannels = bus.numChannels;
    meteredChannels = std::max (meteredChannels, numChannels);
    const double* wet[kNumChannels];
    for (int c = 0; c < numChannels; ++c)
        wet[c] = bus.wet[(std::size_t) c].data();

    // The cuts run on every channel of the block, a bypassed LFE's too (its
    // filters follow its channel voice, so that leaving the bypass later
    // starts from a settled state); lanes beyond the block stay as they are.
    if (lowCutOn || highCutOn)
    {
        const int width = laneCount (numChannels);
        for (int c = 0; c < width; ++c)
        {
            double* lane = lanes + c;
            if (c < numChannels)
                for (int i = 0; i < n; ++i)
                    lane[i * width] = wet[c][i];
            else
                for (int i = 0; i < n; ++i)
                    lane[i * width] = 0.0;
        }
        const CutLanes lowBefore = lowLanes, highBefore = highLanes;
        runCutLanes (lanes, numChannels, n, lowCutOn ? &lowLanes : nullptr, lowShape, highCutOn ? &highLanes : nullptr, highShape);
        for (int c = numChannels; c < width; ++c)
        {
            lowLanes.ic1[c] = lowBefore.ic1[c];
            lowLanes.ic2[c] = lowBefore.ic2[c];
            highLanes.ic1[c] = highBefore.ic1[c];
            highLanes.ic2[c] = highBefore.ic2[c];
        }
        for (int c = 0; c < numChannels; ++c)
        {
            double* y = filtered[(std::size_t) c].data();
            const double* lane = lanes + c;
            for (int i = 0; i < n; ++i)
                y[i] = lane[i * width];
            wet[c] = y;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        if ((lfeThrough >> c & 1u) != 0)
            runLfeThrough (bus, c, channels[c] + start, n, bypassShare);
        else if (bypassShare != nullptr)
            mixChannel<true> (bus, c, wet[c], channels[c] + start, n, bypassShare);
        else
            mixChannel<false> (bus, c, wet[c], channels[c] + start, n, nullptr);
    }
}

template <bool mixing>
void OutputStage::mixChannel (const VoiceBus& bus, int c, const double* wet, float* out, int n,
                              const double* bypassShare) noexcept
{
    const auto ci = (std::size_t) c;
    const double* in = bus.in[ci].data();
    const double* d = dry.data();
    const double* wg = wetG.data();
    const double* og = outG.data();
    double wetMax = wetPeak[ci], inMax = inputPeak[ci], outMax = outputPeak[ci];
    int i = 0;
#if defined(__SSE2__)
    // Two samples at a time, as the loop below computes each: the guard's
    // tests as min, max and a mask (the compiler will not turn them into
    // selects itself), and the peaks as maxima that keep the peak so far
    // where a value is not a number, as std::max does.
    {
        const __m128d limit = _mm_set1_pd (kOutputLimit), lowest = _mm_set1_pd (-kOutputLimit);
        const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const auto guard = [&] (__m128d v)
        {
            return _mm_and_pd (_mm_min_pd (_mm_max_pd (v, lowest), limit), _mm_cmpord_pd (v, v));
        };
        __m128d wetPeaks = _mm_set1_pd (wetMax), inPeaks = _mm_set1_pd (inMax), outPeaks = _mm_set1_pd (outMax);
        for (; i + 2 <= n; i += 2)
        {
            const __m128d x = _mm_loadu_pd (in + i);
            const __m128d wx = _mm_mul_pd (_mm_loadu_pd (wet + i), _mm_loadu_pd (wg + i));
            __m128d o = guard (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (x, _mm_loadu_pd (d + i)), wx), _mm_loadu_pd (og + i)));
            if constexpr (mixing)
            {
                const __m128d keep = _mm_sub_pd (_mm_set1_pd (1.0), _mm_loadu_pd (bypassShare + i));
                o = guard (_mm_add_pd (x, _mm_mul_pd (_mm_sub_pd (o, x), keep)));
            }
            wetPeaks = _mm_max_pd (_mm_and_pd (wx, magnitude), wetPeaks);
            inPeaks = _mm_max_pd (_mm_and_pd (x, magnitude), inPeaks);
            outPeaks = _mm_max_pd (_mm_and_pd (o, magnitude), outPeaks);
            _mm_storel_pi (reinterpret_cast<__m64*> (out + i), _mm_cvtpd_ps (o));
        }
        const auto largest = [] (__m128d v, double& peak)
        {
            const double low = _mm_cvtsd_f64 (v), high = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
            peak = std::max (low, high);
        };
        largest (wetPeaks, wetMax);
        largest (inPeaks, inMax);
        largest (outPeaks, outMax);
    }
#endif
    for (; i < n; ++i)
    {
        const double wx = wet[i] * wg[i];
        double o = guardOutput ((in[i] * d[i] + wx) * og[i]);
        if constexpr (mixing)
            o = guardOutput (withUntouched (o, in[i], bypassShare[i]));
        wetMax = std::max (wetMax, std::abs (wx));
        inMax = std::max (inMax, std::abs (in[i]));
        outMax = std::max (outMax, std::abs (o));
        out[i] = (float) o;
    }
    wetPeak[ci] = wetMax;
    inputPeak[ci] = inMax;
    outputPeak[ci] = outMax;
}

void OutputStage::runLfeThrough (const VoiceBus& bus, int c, float* out, int n, const double* bypassShare) noexcept
{
    // The LFE passes at output gain, unclipped, without echoes.
    const auto ci = (std::size_t) c;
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
    meteredChannels = std::max (meteredChannels, numChannels);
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
    // The channels the bus does not have read silence, as a peak of 0 does.
    // A pair of channels at a time (a channel past the bus reads -240 anyway).
    const int n = std::min (kNumChannels, (std::max (meteredChannels, 0) + 1) & ~1);
    meteredChannels = 0;
    for (int c = 0; c < n; c += 2)
    {
        peakDb (inputPeak.data() + c, meters.inputPeakDb.data() + c, 2);
        peakDb (outputPeak.data() + c, meters.outputPeakDb.data() + c, 2);
        peakDb (wetPeak.data() + c, meters.wetPeakDb.data() + c, 2);
    }
    for (int i = n; i < kNumChannels; ++i)
        meters.inputPeakDb[(std::size_t) i] = meters.outputPeakDb[(std::size_t) i] = meters.wetPeakDb[(std::size_t) i] = -240.0f;
    double largestWet = 0.0;
    for (std::size_t i = 0; i < wetPeak.size(); ++i)
        largestWet = std::max (largestWet, wetPeak[i]);

    for (std::size_t i = 0; i < wetPeak.size(); ++i)
        meters.wetShare[i] = largestWet > 1.0e-9 ? (float) (100.0 * wetPeak[i] / largestWet) : 0.0f;

    wetPeak.fill (0.0);
    inputPeak.fill (0.0);
    outputPeak.fill (0.0);
}

} // namespace tnmx

/*
 * Holds the engine's inner sample loops for delay reads, mixing and filtering, built for the
 * baseline instruction set and, on x86-64 with GCC or Clang, a second time for AVX2 with FMA. Each
 * loop is an inlined body; thin functions in the namespaces `baseline` and `avx2` wrap it, and
 * each namespace gathers its functions in one constant table. An atomic pointer names the table in
 * use. It is chosen on first use from the TNMX_KERNELS environment variable and the CPU's
 * features, and useKernels can replace it later.
 */
#include "engine/Kernels.h"

#include "engine/DelayLine.h"
#include "engine/Filters.h"
#include "engine/VoiceBus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #define TNMX_AVX2_KERNELS 1
 // Set per function rather than for the whole file, so that the dispatch code and the baseline
 // build do not need an AVX2 CPU.
 #define TNMX_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
#else
 #define TNMX_AVX2_KERNELS 0
#endif

namespace tnmx
{

namespace
{
    // The bodies, inlined into each build's entry points below, where the
    // compiler vectorises them for that build's instruction set.

    TNMX_INLINE void stillReadBody (const float* x, double a, double b, double c, double d, int n, double* y) noexcept
    {
        // Reads x[-1] to x[n + 1], so the caller must provide one sample before the block and two
        // after it.
        for (int s = 0; s < n; ++s)
            y[s] = a * x[s - 1] + b * x[s] + c * x[s + 1] + d * x[s + 2];
    }

    TNMX_INLINE void stillReadGainBody (const float* x, double a, double b, double c, double d, double g, int n, double* y,
                                        double* sum) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            // The gain is applied once and the product used twice: y is overwritten, while sum is
            // added to and must hold valid values beforehand.
            const double v = (a * x[s - 1] + b * x[s] + c * x[s + 1] + d * x[s + 2]) * g;
            y[s] = v;
            sum[s] += v;
        }
    }

    /** The cubic reads of a gliding head (see Kernels::glideRead), and with
        `scaled` each read times g into y and added into sum as well. */
    /** Sample s's delay: delays[s], or with a glide target + e x decay[s]. */
    struct GlideDelays
    {
        // Null selects the glide formula, and only then are the other fields read. A target of 100
        // with e = 20 and a decay of 0.5 gives a delay of 110.
        const double* delays;
        double target, e;
        const double* decay;

        TNMX_INLINE double operator[] (int s) const noexcept { return delays != nullptr ? delays[s] : target + e * decay[s]; }
    };

    // With `scaled` false, g and sum are not used, so sum may be null.
    template <bool scaled>
    TNMX_INLINE void glideReadScaled (const float* data, int w0, const GlideDelays delays, double g, int n, double* y,
                                      double* sum) noexcept
    {
        // Positions and weights first, in a loop that vectorises, then the
        // loads and multiply-adds. The delays are positive and far below
        // 2^31, so their ceiling is the truncation plus one where that fell
        // short: no library call per sample.
        int first[kChunk];
        // The scratch arrays hold kChunk entries each, so n must not exceed kChunk.
        double a[kChunk], b[kChunk], c[kChunk], d[kChunk];
        for (int s = 0; s < n; ++s)
        {
            const double delay = delays[s];
            double whole = (double) (int) delay;
            // A delay of 10.25 truncates to 10, falls short and becomes 11; the read then starts
            // from sample w0 + s - 11 with a fraction of 0.75, which is position w0 + s - 10.25. A
            // delay of exactly 10 stays 10 with fraction 0.
            whole += whole < delay ? 1.0 : 0.0;
            first[s] = w0 + s - (int) whole;
            const auto w = DelayLine::cubicWeights (whole - delay);
            a[s] = w.a;
            b[s] = w.b;
            c[s] = w.c;
            d[s] = w.d;
        }
        int s = 0;
#if defined(__SSE2__)
        // Two samples at a time: each one's four points in one load, the
        // pair turned into four vectors of two, summed in the order of the
        // scalar read, so each lane gives that read's bits.
        for (; s + 2 <= n; s += 2)
        {
            const __m128 p = _mm_loadu_ps (data + first[s] - 1), q = _mm_loadu_ps (data + first[s + 1] - 1);
            // With p = p0 p1 p2 p3 and q likewise, low is p0 q0 p1 q1 and high is p2 q2 p3 q3. The
            // conversions below widen the lower two floats of their argument and movehl brings the
            // upper two down, so xm1 is (p0, q0), x0 is (p1, q1), and so on.
            const __m128 low = _mm_unpacklo_ps (p, q), high = _mm_unpackhi_ps (p, q);
            const __m128d xm1 = _mm_cvtps_pd (low), x0 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
            const __m128d x1 = _mm_cvtps_pd (high), x2 = _mm_cvtps_pd (_mm_movehl_ps (high, high));
            __m128d v = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (a + s), xm1), _mm_mul_pd (_mm_loadu_pd (b + s), x0));
            v = _mm_add_pd (v, _mm_mul_pd (_mm_loadu_pd (c + s), x1));
            v = _mm_add_pd (v, _mm_mul_pd (_mm_loadu_pd (d + s), x2));
            if constexpr (scaled)
            {
                v = _mm_mul_pd (v, _mm_set1_pd (g));
                _mm_storeu_pd (sum + s, _mm_add_pd (_mm_loadu_pd (sum + s), v));
            }
            _mm_storeu_pd (y + s, v);
        }
#endif
        // Takes the last sample of an odd n, or the whole block where SSE2 is not available.
        for (; s < n; ++s)
        {
            const float* x = data + first[s];
            double v = a[s] * x[-1] + b[s] * x[0] + c[s] * x[1] + d[s] * x[2];
            if constexpr (scaled)
            {
                v *= g;
                sum[s] += v;
            }
            y[s] = v;
        }
    }

    TNMX_INLINE void glideReadBody (const float* data, int w0, const double* delays, int n, double* y) noexcept
    {
        glideReadScaled<false> (data, w0, { delays, 0.0, 0.0, nullptr }, 1.0, n, y, nullptr);
    }

    TNMX_INLINE void rampAddBody (const double* out, double g0, double step, int n, double* wet) noexcept
    {
        // The first sample already has one step applied and the last gets g0 + step x n, so a
        // following block can start from that gain without repeating it: g0 = 0, step = 0.25 and n
        // = 4 give 0.25, 0.5, 0.75, 1. Computing each gain from the index avoids a running sum,
        // whose rounding errors would add up.
        for (int i = 0; i < n; ++i)
            wet[i] += out[i] * (g0 + step * (double) (i + 1));
    }

    // K is a compile-time constant so that the loop over the sources can be unrolled inside the
    // loop over the samples.
    template <int K>
    TNMX_INLINE void rampAddSome (const double* const* outs, const double* g0, const double* step, int n,
                                  double* __restrict wet) noexcept
    {
        // The sources never overlap wet (restrict): no overlap checks and
        // scalar fallback in each call, which in short passes cost as much
        // as the samples.
        const double* __restrict o[K];
        double g[K], s[K];
        for (int k = 0; k < K; ++k)
        {
            o[k] = outs[k];
            g[k] = g0[k];
            s[k] = step[k];
        }
        for (int i = 0; i < n; ++i)
        {
            const double at = (double) (i + 1);
            double w = wet[i];
            // Sources are added in index order, the same order in which one rampAdd call after
            // another would add them.
            for (int k = 0; k < K; ++k)
                w += o[k][i] * (g[k] + s[k] * at);
            wet[i] = w;
        }
    }

    TNMX_INLINE void rampAddManyBody (const double* const* outs, const double* g0, const double* step, int count, int n,
                                      double* wet) noexcept
    {
        // Four sources per pass over wet: one load and store of it for four
        // sources, and a loop the compiler vectorises over the samples.
        int k = 0;
        for (; k + 4 <= count; k += 4)
            rampAddSome<4> (outs + k, g0 + k, step + k, n, wet);
        // The remainder of one to three sources gets a single pass of its own: a count of 7 runs
        // one pass of four and one of three. A count of 0 leaves wet untouched.
        switch (count - k)
        {
            case 3: rampAddSome<3> (outs + k, g0 + k, step + k, n, wet); break;
            case 2: rampAddSome<2> (outs + k, g0 + k, step + k, n, wet); break;
            case 1: rampAddSome<1> (outs + k, g0 + k, step + k, n, wet); break;
            default: break;
        }
    }

    TNMX_INLINE void crossfadeMixBody (const double* w, const double* other, int n, double* y) noexcept
    {
        // Works in place on y: a weight of 1 keeps y's own sample, 0 replaces it by other's.
        for (int s = 0; s < n; ++s)
            y[s] = w[s] * y[s] + (1.0 - w[s]) * other[s];
    }

    TNMX_INLINE void multiplyAddBody (const double* x, double g, int n, double* y) noexcept
    {
        for (int i = 0; i < n; ++i)
            y[i] += x[i] * g;
    }

    // x is interleaved, with lane k of sample i at x[i * L + k]. The recursion makes each sample
    // depend on the one before it, so the vectorising is done across the lanes, which are
    // independent. The step is that of AirFilter::processEnabled, and there is no test of
    // `enabled` here.
    template <int L>
    TNMX_INLINE void airLaneBody (double* x, int n, const double* coefficient, double* state) noexcept
    {
        // Local copies spare a reload after every write to x, which the compiler could otherwise
        // not rule out as changing the coefficients or states.
        alignas (32) double g[L], s[L];
        for (int k = 0; k < L; ++k)
        {
            g[k] = coefficient[k];
            s[k] = state[k];
        }
        for (int i = 0; i < n; ++i)
        {
            double* v = x + (long) i * L;
            for (int k = 0; k < L; ++k)
            {
                const double d = (v[k] - s[k]) * g[k];
                const double y = s[k] + d;
                s[k] = flushTiny (y + d);
                v[k] = y;
            }
        }
        // The states go back to the caller so that the next block carries on from them.
        for (int k = 0; k < L; ++k)
            state[k] = s[k];
    }

    TNMX_INLINE void airLanesBody (double* x, int lanes, int n, const double* coefficient, double* state) noexcept
    {
        // Turns the run-time lane count into a compile-time width. That width is also the stride
        // of x and the number of coefficients and states read, so the caller must lay out its
        // arrays for the value of airLaneCount rather than for `lanes`.
        switch (airLaneCount (lanes))
        {
            case 2:  airLaneBody<2> (x, n, coefficient, state); break;
            case 4:  airLaneBody<4> (x, n, coefficient, state); break;
            case 6:  airLaneBody<6> (x, n, coefficient, state); break;
            case 8:  airLaneBody<8> (x, n, coefficient, state); break;
            case 10: airLaneBody<10> (x, n, coefficient, state); break;
            case 12: airLaneBody<12> (x, n, coefficient, state); break;
            case 14: airLaneBody<14> (x, n, coefficient, state); break;
            default: airLaneBody<16> (x, n, coefficient, state); break;
        }
    }

    // Runs the low cut and then the high cut on each sample, so that one pass over x serves both.
    // The two flags are template parameters to keep tests out of the sample loop; the pointer of a
    // stage that is off is never followed and may be null.
    template <int L, bool lowOn, bool highOn>
    TNMX_INLINE void cutLaneBody (double* x, int n, CutLanes* low, const CutShape& ls, CutLanes* high, const CutShape& hs) noexcept
    {
        static_assert (L <= kNumChannels);
        // Local copies stay in registers through the sample loop.
        alignas (32) double l1[L], l2[L], h1[L], h2[L];
        for (int c = 0; c < L; ++c)
        {
            l1[c] = lowOn ? low->ic1[c] : 0.0;
            l2[c] = lowOn ? low->ic2[c] : 0.0;
            h1[c] = highOn ? high->ic1[c] : 0.0;
            h2[c] = highOn ? high->ic2[c] : 0.0;
        }
        for (int i = 0; i < n; ++i)
        {
            double* v = x + (long) i * L;
            for (int c = 0; c < L; ++c)
            {
                double s = v[c];
                if constexpr (lowOn)
                {
                    double band;
                    const double lp = cutFilterStep (ls, s, l1[c], l2[c], band);
                    // Highpass output formed from the input, the bandpass and the lowpass, as in
                    // CutFilter::highpass; it becomes the input of the high cut.
                    s = s - ls.k * band - lp;
                }
                if constexpr (highOn)
                {
                    double band;
                    s = cutFilterStep (hs, s, h1[c], h2[c], band);
                }
                v[c] = s;
            }
        }
        for (int c = 0; c < L; ++c)
        {
            // Only a stage that ran writes its states back, so one that is switched out keeps them
            // frozen.
            if constexpr (lowOn)
            {
                low->ic1[c] = l1[c];
                low->ic2[c] = l2[c];
            }
            if constexpr (highOn)
            {
                high->ic1[c] = h1[c];
                high->ic2[c] = h2[c];
            }
        }
    }

    template <int L>
    TNMX_INLINE void cutLanesOfWidth (double* x, int n, CutLanes* low, const CutShape& ls, CutLanes* high, const CutShape& hs) noexcept
    {
        // The null pointers choose the variant; with both null nothing runs and x stays as it is.
        if (low != nullptr)
        {
            if (high != nullptr)
                cutLaneBody<L, true, true> (x, n, low, ls, high, hs);
            else
                cutLaneBody<L, true, false> (x, n, low, ls, high, hs);
        }
        else if (high != nullptr)
            cutLaneBody<L, false, true> (x, n, low, ls, high, hs);
    }

    TNMX_INLINE void cutLanesBody (double* x, int lanes, int n, CutLanes* low, const CutShape& ls, CutLanes* high,
                                   const CutShape& hs) noexcept
    {
        // As with the air lanes, the width from laneCount is the stride of x, which must be laid
        // out to match.
        switch (laneCount (lanes))
        {
            case 2:  cutLanesOfWidth<2> (x, n, low, ls, high, hs); break;
            case 4:  cutLanesOfWidth<4> (x, n, low, ls, high, hs); break;
            case 6:  cutLanesOfWidth<6> (x, n, low, ls, high, hs); break;
            case 8:  cutLanesOfWidth<8> (x, n, low, ls, high, hs); break;
            case 10: cutLanesOfWidth<10> (x, n, low, ls, high, hs); break;
            default: cutLanesOfWidth<12> (x, n, low, ls, high, hs); break;
        }
    }

    //==========================================================================
    namespace baseline
    {
        void stillRead (const float* x, double a, double b, double c, double d, int n, double* y) noexcept { stillReadBody (x, a, b, c, d, n, y); }
        void stillReadGain (const float* x, double a, double b, double c, double d, double g, int n, double* y, double* sum) noexcept
        {
            stillReadGainBody (x, a, b, c, d, g, n, y, sum);
        }
        void glideRead (const float* data, int w0, const double* delays, int n, double* y) noexcept { glideReadBody (data, w0, delays, n, y); }
        void glideReadGain (const float* data, int w0, double target, double e, const double* decay, double g, int n, double* y,
                            double* sum) noexcept
        {
            // The null delays make each sample's delay come from target, e and decay.
            glideReadScaled<true> (data, w0, { nullptr, target, e, decay }, g, n, y, sum);
        }
        void rampAdd (const double* out, double g0, double step, int n, double* wet) noexcept { rampAddBody (out, g0, step, n, wet); }
        void rampAddMany (const double* const* outs, const double* g0, const double* step, int count, int n, double* wet) noexcept
        {
            rampAddManyBody (outs, g0, step, count, n, wet);
        }
        void crossfadeMix (const double* w, const double* other, int n, double* y) noexcept { crossfadeMixBody (w, other, n, y); }
        void multiplyAdd (const double* x, double g, int n, double* y) noexcept { multiplyAddBody (x, g, n, y); }
        void airLanes (double* x, int lanes, int n, const double* g, double* s) noexcept { airLanesBody (x, lanes, n, g, s); }
        void cutLanes (double* x, int lanes, int n, CutLanes* low, const CutShape& ls, CutLanes* high, const CutShape& hs) noexcept
        {
            cutLanesBody (x, lanes, n, low, ls, high, hs);
        }

        // Filled by position, so the order is that of the fields of Kernels and not that of the
        // functions above; the avx2 table has to list them in the same order.
        constexpr Kernels kernels { stillRead, stillReadGain, glideRead, glideReadGain, rampAdd, crossfadeMix, multiplyAdd, airLanes, rampAddMany, cutLanes, "baseline" };
    } // namespace baseline

#if TNMX_AVX2_KERNELS
    namespace avx2
    {
        // Being inlined here, the shared body is compiled with this function's instruction set;
        // called as a separate function, it would keep the baseline one.
        TNMX_TARGET_AVX2 void stillRead (const float* x, double a, double b, double c, double d, int n, double* y) noexcept { stillReadBody (x, a, b, c, d, n, y); }
        TNMX_TARGET_AVX2 void stillReadGain (const float* x, double a, double b, double c, double d, double g, int n, double* y,
                                             double* sum) noexcept
        {
            stillReadGainBody (x, a, b, c, d, g, n, y, sum);
        }
        TNMX_TARGET_AVX2 void glideRead (const float* data, int w0, const double* delays, int n, double* y) noexcept { glideReadBody (data, w0, delays, n, y); }
        TNMX_TARGET_AVX2 void glideReadGain (const float* data, int w0, double target, double e, const double* decay, double g,
                                             int n, double* y, double* sum) noexcept
        {
            glideReadScaled<true> (data, w0, { nullptr, target, e, decay }, g, n, y, sum);
        }
        TNMX_TARGET_AVX2 void rampAdd (const double* out, double g0, double step, int n, double* wet) noexcept { rampAddBody (out, g0, step, n, wet); }
        TNMX_TARGET_AVX2 void rampAddMany (const double* const* outs, const double* g0, const double* step, int count, int n,
                                           double* wet) noexcept
        {
            rampAddManyBody (outs, g0, step, count, n, wet);
        }
        TNMX_TARGET_AVX2 void crossfadeMix (const double* w, const double* other, int n, double* y) noexcept { crossfadeMixBody (w, other, n, y); }
        TNMX_TARGET_AVX2 void multiplyAdd (const double* x, double g, int n, double* y) noexcept { multiplyAddBody (x, g, n, y); }
        TNMX_TARGET_AVX2 void airLanes (double* x, int lanes, int n, const double* g, double* s) noexcept { airLanesBody (x, lanes, n, g, s); }
        TNMX_TARGET_AVX2 void cutLanes (double* x, int lanes, int n, CutLanes* low, const CutShape& ls, CutLanes* high, const CutShape& hs) noexcept
        {
            cutLanesBody (x, lanes, n, low, ls, high, hs);
        }

        constexpr Kernels kernels { stillRead, stillReadGain, glideRead, glideReadGain, rampAdd, crossfadeMix, multiplyAdd, airLanes, rampAddMany, cutLanes, "avx2" };
    } // namespace avx2
#endif

    // Only the exact value "baseline" forces the baseline table. Unset or any other value asks for
    // AVX2, which kernelsOf grants only where the CPU has it.
    const Kernels* initialKernels() noexcept
    {
        const char* choice = std::getenv ("TNMX_KERNELS");
        if (choice != nullptr && std::strcmp (choice, "baseline") == 0)
            return &baseline::kernels;
        return &kernelsOf (KernelSet::avx2);
    }

    std::atomic<const Kernels*>& active() noexcept
    {
        // A function-local static is initialised once, on the first call and thread-safely, so
        // code that runs during static initialisation can already use the kernels. Later calls do
        // not read the environment again.
        static std::atomic<const Kernels*> chosen { initialKernels() };
        return chosen;
    }
} // namespace

bool cpuHasAvx2() noexcept
{
#if TNMX_AVX2_KERNELS
    // Both features are required because the target attribute lets the compiler use either. The
    // answer is kept, so the CPU is queried once.
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}

const Kernels& kernelsOf (KernelSet set) noexcept
{
#if TNMX_AVX2_KERNELS
    // The set asked for is a wish: without AVX2 support in the build or the CPU, the baseline
    // table is returned instead, so the result can be called either way.
    if (set == KernelSet::avx2 && cpuHasAvx2())
        return avx2::kernels;
#endif
    (void) set;
    return baseline::kernels;
}

const Kernels& kernels() noexcept
{
    // Relaxed order is enough, as the pointer leads only to constant tables and no other data is
    // published with it.
    return *active().load (std::memory_order_relaxed);
}

void useKernels (KernelSet set) noexcept
{
    // Takes effect at the next call of kernels(); a reference obtained earlier still leads to the
    // previous table.
    active().store (&kernelsOf (set), std::memory_order_relaxed);
}

void runCutLanes (double* x, int lanes, int n, CutLanes* low, const CutShape& lowShape, CutLanes* high,
                  const CutShape& highShape) noexcept
{
    // Looks the table up on each call, so a change made by useKernels applies from the next block
    // of lanes.
    kernels().cutLanes (x, lanes, n, low, lowShape, high, highShape);
}

} // namespace tnmx

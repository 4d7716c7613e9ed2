#include "engine/BinauralFir.h"

#include "engine/Kernels.h"

namespace tnmx
{

namespace
{
    // Outputs per tile: 32, so that many independent accumulators of both ears
    // hide the adds' latency while the taps run (16 outputs ran the baseline
    // build 3.2 times slower), and each input load feeds two products. No
    // multiply and add is fused, so every build gives the same bits.
    template <int kTile>
    [[gnu::always_inline]] inline void accumulate (const float* x, const float* hl, const float* hr, int length,
                                                   float* left, float* right, int n) noexcept
    {
        int i0 = 0;
        for (; i0 + kTile <= n; i0 += kTile)
        {
            float accL[kTile] {}, accR[kTile] {};
            const float* xi = x + i0;
            for (int k = 0; k < length; ++k)
            {
                const float gl = hl[k], gr = hr[k];
                const float* xs = xi - k;
                for (int j = 0; j < kTile; ++j)
                {
                    accL[j] += gl * xs[j];
                    accR[j] += gr * xs[j];
                }
            }
            for (int j = 0; j < kTile; ++j)
            {
                left[i0 + j] += accL[j];
                right[i0 + j] += accR[j];
            }
        }
        for (int i = i0; i < n; ++i)
        {
            float accL = 0.0f, accR = 0.0f;
            for (int k = 0; k < length; ++k)
            {
                accL += hl[k] * x[i - k];
                accR += hr[k] * x[i - k];
            }
            left[i] += accL;
            right[i] += accR;
        }
    }

    void accumulateBaseline (const float* x, const float* hl, const float* hr, int length, float* left, float* right,
                             int n) noexcept
    {
        accumulate<32> (x, hl, hr, length, left, right, n);
    }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  #define TNMX_BINAURAL_AVX2 1
    // AVX2 without FMA: eight lanes, the same operations as the baseline.
    [[gnu::target ("avx2")]] void accumulateAvx2 (const float* x, const float* hl, const float* hr, int length,
                                                  float* left, float* right, int n) noexcept
    {
        accumulate<32> (x, hl, hr, length, left, right, n);
    }
#endif
} // namespace

void binauralFirAccumulate (const float* x, const float* hl, const float* hr, int length,
                            float* left, float* right, int n) noexcept
{
#ifdef TNMX_BINAURAL_AVX2
    // The engine's choice of kernels holds here too, so that a test running
    // both sets runs both builds of this loop.
    if (&kernels() == &kernelsOf (KernelSet::avx2) && cpuHasAvx2())
    {
        accumulateAvx2 (x, hl, hr, length, left, right, n);
        return;
    }
#endif
    accumulateBaseline (x, hl, hr, length, left, right, n);
}

} // namespace tnmx

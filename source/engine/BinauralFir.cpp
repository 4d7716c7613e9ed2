#include "engine/BinauralFir.h"

namespace tnmx
{

namespace
{
    // Outputs per tile: the accumulators of both ears stay in vector
    // registers while the taps run, and each input load feeds two products.
    constexpr int kTile = 16;
}

void binauralFirAccumulate (const float* x, const float* hl, const float* hr, int length,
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

} // namespace tnmx

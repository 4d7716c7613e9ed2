#pragma once

namespace tnmx
{

/** The headphone preview's convolution: for i < n,
        left[i]  += sum over k < length of hl[k] * x[i - k]
        right[i] += sum over k < length of hr[k] * x[i - k]
    with x[-length + 1 .. n - 1] readable (the past samples stand before x).
    Each output sums its terms in order of k, whatever n is, so a signal cut
    into blocks of any size gives the same samples. Audio thread; no state. */
void binauralFirAccumulate (const float* x, const float* hl, const float* hr, int length,
                            float* left, float* right, int n) noexcept;

} // namespace tnmx

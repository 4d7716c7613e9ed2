/*
 * Filters interleaved channels side by side, one lane each, through a low cut and then a high cut.
 * runCutLanes turns the channel count into a lane width and picks the cutLanes instance compiled
 * for that width and the stages present. That instance loads the filter states, runs the samples
 * in order and stores the states back, so the next block continues from them.
 */
#include "engine/LaneKernels.h"

#include "engine/Filters.h"

#include <type_traits>

namespace tnmx
{

namespace
{
    template <int L, bool lowOn, bool highOn>
    void cutLanes (double* x, int n, CutLanes* low, const CutShape& ls, CutLanes* high, const CutShape& hs) noexcept
    {
        // Local copies stay in registers through the sample loop.
        alignas (32) double l1[L], l2[L], h1[L], h2[L];
        static_assert (L <= kNumChannels);
        for (int c = 0; c < L; ++c)
        {
            // A stage that is off may have a null pointer; the compile-time flag keeps it from
            // being read.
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
                    // From zero states, an input of 1 gives band = a2 and lp = a3; the states
                    // become 2 a2 and 2 a3, and the output is 1 - k a2 - a3.
                    const double w = s - l2[c];
                    const double band = ls.a1 * l1[c] + ls.a2 * w;
                    const double lp = l2[c] + ls.a2 * l1[c] + ls.a3 * w;
                    // The states change only after band and lp have both used the old values.
                    l1[c] = flushTiny (2.0 * band - l1[c]);
                    l2[c] = flushTiny (2.0 * lp - l2[c]);
                    s = s - ls.k * band - lp;
                }
                if constexpr (highOn)
                {
                    // Here s is already the low cut's output when that stage runs.
                    const double w = s - h2[c];
                    const double band = hs.a1 * h1[c] + hs.a2 * w;
                    const double lp = h2[c] + hs.a2 * h1[c] + hs.a3 * w;
                    h1[c] = flushTiny (2.0 * band - h1[c]);
                    h2[c] = flushTiny (2.0 * lp - h2[c]);
                    s = lp;
                }
                v[c] = s;
            }
        }
        for (int c = 0; c < L; ++c)
        {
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
} // namespace

void runCutLanes (double* x, int lanes, int n, CutLanes* low, const CutShape& lowShape, CutLanes* high,
                  const CutShape& highShape) noexcept
{
    const auto run = [&] (auto width)
    {
        constexpr int L = decltype (width)::value;
        // With both pointers null, x stays as it is.
        if (low != nullptr)
            high != nullptr ? cutLanes<L, true, true> (x, n, low, lowShape, high, highShape)
                            : cutLanes<L, true, false> (x, n, low, lowShape, high, highShape);
        else if (high != nullptr)
            cutLanes<L, false, true> (x, n, low, lowShape, high, highShape);
    };
    // Five channels run as 6 lanes, so x must hold 6 values per sample.
    switch (laneCount (lanes))
    {
        case 2:  run (std::integral_constant<int, 2> {}); break;
        case 4:  run (std::integral_constant<int, 4> {}); break;
        case 6:  run (std::integral_constant<int, 6> {}); break;
        case 8:  run (std::integral_constant<int, 8> {}); break;
        case 10: run (std::integral_constant<int, 10> {}); break;
        default: run (std::integral_constant<int, 12> {}); break;
    }
}

} // namespace tnmx

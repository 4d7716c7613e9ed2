// The vector-lane kernels against the scalar filters they stand for.

#include "engine/Filters.h"
#include "engine/LaneKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Each lane of the cut filters gives the bits of a CutFilter of its own,
// low cut then high cut, for every channel count and with either stage out,
// over signals that end in silence (where the states are flushed).
TEST (LaneKernels, CutLanesGiveEachChannelsCutFilterBits)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    constexpr int n = 200;
    for (int channels = 1; channels <= tnmx::kNumChannels; ++channels)
        for (int stages = 1; stages <= 3; ++stages)
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, stages " + std::to_string (stages));
            const bool lowOn = (stages & 1) != 0, highOn = (stages & 2) != 0;
            tnmx::CutFilter low, high;
            low.prepare (48000.0);
            high.prepare (48000.0);
            low.setCutoff (120.0);
            high.setCutoff (7000.0);
            const tnmx::CutShape lowShape { low.a1, low.a2, low.a3, low.k }, highShape { high.a1, high.a2, high.a3, high.k };

            const int width = tnmx::laneCount (channels);
            std::vector<double> x ((std::size_t) (n * width)), expected ((std::size_t) (n * width));
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < width; ++c)
                    x[(std::size_t) (i * width + c)] = i < n / 2 ? u (random) * (1.0 + c) : 0.0;

            for (int c = 0; c < width; ++c)
            {
                auto l = low, h = high;
                for (int i = 0; i < n; ++i)
                {
                    double v = x[(std::size_t) (i * width + c)];
                    if (lowOn)
                        v = l.highpass (v);
                    if (highOn)
                        v = h.lowpass (v);
                    expected[(std::size_t) (i * width + c)] = v;
                }
            }

            tnmx::CutLanes lowLanes, highLanes;
            // Run in two calls: the states carry over.
            tnmx::runCutLanes (x.data(), channels, n / 2, lowOn ? &lowLanes : nullptr, lowShape, highOn ? &highLanes : nullptr, highShape);
            tnmx::runCutLanes (x.data() + n / 2 * width, channels, n / 2, lowOn ? &lowLanes : nullptr, lowShape,
                               highOn ? &highLanes : nullptr, highShape);
            for (std::size_t k = 0; k < x.size(); ++k)
                ASSERT_EQ (x[k], expected[k]) << "sample " << k / (std::size_t) width << " lane " << k % (std::size_t) width;
        }
}

} // namespace

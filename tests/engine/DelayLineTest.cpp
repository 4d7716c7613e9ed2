#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using tnmx::DelayLine;
using tnmx::DopplerFreeReader;

TEST (DelayLine, SizedForFiveSecondsAtEveryRate)
{
    struct Case { double rate; int length; };
    for (const auto& k : { Case { 44100.0, 262144 }, Case { 48000.0, 262144 }, Case { 96000.0, 524288 },
                           Case { 192000.0, 1048576 }, Case { 0.0, 262144 }, Case { -5.0, 262144 } })
    {
        SCOPED_TRACE (k.rate);
        DelayLine line;
        line.prepare (k.rate);
        EXPECT_EQ (line.getLength(), k.length);
        EXPECT_EQ (line.getMaxDelay(), k.length - 4.0);
        EXPECT_EQ (line.getWriteIndex(), 0);
    }
}

/** A line of `length` samples: `zeros` zeros, then `values` in order. */
DelayLine lineHolding (double rate, int zeros, const std::vector<float>& values)
{
    DelayLine line;
    line.prepare (rate);
    for (int n = 0; n < zeros; ++n)
        line.write (0.0);
    for (float v : values)
        line.write (v);
    return line;
}

// The Catmull-Rom kernel, worked out by hand at quarter-sample offsets: an
// impulse that lies `offset` samples from the read position reads as this.
TEST (DelayLine, CubicReadFollowsTheCatmullRomKernel)
{
    struct Case { double offset, value; };
    const Case kernel[] = { { 0.0, 1.0 }, { 0.25, 0.8671875 }, { 0.5, 0.5625 }, { 0.75, 0.2265625 },
                            { 1.0, 0.0 }, { 1.25, -0.0703125 }, { 1.5, -0.0625 }, { 1.75, -0.0234375 },
                            { 2.0, 0.0 }, { 2.5, 0.0 } };

    // The impulse sits 40 samples back, across the buffer's wrap.
    std::vector<float> impulse (40, 0.0f);
    impulse.front() = 1.0f;
    const auto line = lineHolding (1000.0, 8192 - 20, impulse);
    for (const auto& k : kernel)
        for (const double sign : { 1.0, -1.0 })
        {
            SCOPED_TRACE (sign * k.offset);
            EXPECT_NEAR (line.read (40.0 + sign * k.offset), k.value, 1.0e-12);
        }
}

// A quadratic comes back exactly at any fractional delay; delays outside
// 1..maxDelay read at the nearest end.
TEST (DelayLine, CubicReadsQuadraticsExactlyAndClamps)
{
    std::vector<float> values;
    for (int n = 0; n < 64; ++n)
        values.push_back ((float) ((n - 30) * (n - 30)) / 16.0f);   // exact in float
    const auto line = lineHolding (1000.0, 8192 - 30, values);
    const auto quadratic = [] (double n) { return (n - 30.0) * (n - 30.0) / 16.0; };

    for (const double delay : { 2.0, 2.25, 7.5, 13.75, 20.1, 33.333, 61.0 })
    {
        SCOPED_TRACE (delay);
        EXPECT_NEAR (line.read (delay), quadratic (64.0 - delay), 1.0e-9);
    }

    EXPECT_EQ (line.read (1.0), values.back());
    EXPECT_EQ (line.read (0.0), line.read (1.0));
    EXPECT_EQ (line.read (-3.0), line.read (1.0));
    EXPECT_EQ (line.read (line.getMaxDelay() + 100.0), line.read (line.getMaxDelay()));
}

// The read depends on the delay and the samples behind the head only, not on
// where the write index stands: the same line content read at the same
// fractional delay gives the same bits early in the buffer and far into it.
TEST (DelayLine, ReadsTheSameBitsAtAnyWriteIndex)
{
    std::vector<float> tail (64);
    for (std::size_t n = 0; n < tail.size(); ++n)
        tail[n] = (float) std::sin (0.37 * (double) n + 0.2);

    const auto early = lineHolding (48000.0, 3, tail);
    const auto late = lineHolding (48000.0, 200003, tail);
    for (const double delay : { 1.3, 2.0, 7.000061, 33.3333333, 60.9 })
        EXPECT_EQ (early.read (delay), late.read (delay)) << delay;
}

// Between 1 and 2 samples the slot about to be overwritten (a buffer length
// old) must not leak into the read, and the read stays continuous into the
// four-point range.
TEST (DelayLine, ShortReadsIgnoreTheOldestSlot)
{
    const std::vector<float> recent { 0.25f, -0.5f, 0.75f, 1.0f };
    auto withStale = lineHolding (1000.0, 8192 - 4, recent);
    const auto clean = lineHolding (1000.0, 8192 - 4, recent);
    withStale.data()[withStale.getWriteIndex()] = 1000.0f;   // the oldest slot

    for (const double delay : { 1.0, 1.25, 1.5, 1.75, 1.999999 })
    {
        SCOPED_TRACE (delay);
        EXPECT_EQ (withStale.read (delay), clean.read (delay));
        EXPECT_GE (clean.read (delay), -0.5);   // no overshoot from a far-off sample
        EXPECT_LE (clean.read (delay), 1.1);
    }
    for (const double delay : { 1.0, 2.0 })
        EXPECT_NEAR (clean.read (delay - 1.0e-7), clean.read (delay), 1.0e-5) << delay;
}

TEST (DopplerFreeReader, JumpsOnlyBeyondHalfASampleAndCrossfadesFor25Ms)
{
    const float step = (float) (1.0 / (0.025 * 48000.0));
    for (const auto& [move, jumps] : { std::pair { 0.4, false }, std::pair { 0.6, true }, std::pair { -0.6, true } })
    {
        SCOPED_TRACE (move);
        DopplerFreeReader r;
        r.jumpTo (100.0);
        r.update (100.0 + move, step);
        EXPECT_EQ (r.fade < 1.0f, jumps);
        EXPECT_EQ (r.delay, jumps ? 100.0 + move : 100.0);
    }

    DopplerFreeReader r;
    r.jumpTo (100.0);
    int samples = 0;
    do
    {
        r.update (500.0, step);
        ++samples;
    } while (r.fade < 1.0f);
    EXPECT_EQ (samples, 1200);
    EXPECT_EQ (r.previousDelay, 100.0);
    EXPECT_DOUBLE_EQ (DopplerFreeReader::crossfadeWeight (0.5f), 0.5);
    EXPECT_DOUBLE_EQ (DopplerFreeReader::crossfadeWeight (0.0f), 0.0);
}

// A target that moves while a crossfade runs is held; when the fade
// completes the head jumps to the latest target.
TEST (DopplerFreeReader, HoldsNewTargetsUntilTheFadeCompletes)
{
    const float step = 0.25f;
    DopplerFreeReader r;
    r.jumpTo (10.0);
    r.update (20.0, step);          // fade 0.25 from 10 to 20
    r.update (30.0, step);          // held
    r.update (40.0, step);
    EXPECT_EQ (r.delay, 20.0);
    EXPECT_EQ (r.previousDelay, 10.0);
    r.update (40.0, step);          // fade reaches 1
    EXPECT_EQ (r.fade, 1.0f);
    r.update (40.0, step);          // now from the sounding head to the latest target
    EXPECT_EQ (r.previousDelay, 20.0);
    EXPECT_EQ (r.delay, 40.0);
    EXPECT_EQ (r.fade, 0.25f);
}

// Reading through the heads: one read at rest, the raised-cosine mix of both
// while fading.
TEST (DopplerFreeReader, ReadMixesBothHeads)
{
    DelayLine line;
    line.prepare (1000.0);
    for (int n = 0; n < 100; ++n)
        line.write (n);
    DopplerFreeReader r;
    r.delay = 10.0;
    r.previousDelay = 30.0;
    r.fade = 0.5f;
    EXPECT_NEAR (r.read (line), 0.5 * line.read (10.0) + 0.5 * line.read (30.0), 1.0e-12);
    r.fade = 1.0f;
    EXPECT_EQ (r.read (line), line.read (10.0));
}

} // namespace

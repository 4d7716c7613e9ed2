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

// Independent Catmull-Rom over the written history (h[0] newest).
double reference (const std::vector<double>& h, double delay)
{
    const int i = (int) std::floor (delay);
    const double f = 1.0 - (delay - i);   // position between the older and newer neighbour
    const auto at = [&] (int d) { return h[(std::size_t) (d - 1)]; };
    if (delay == i)
        return at (i);
    // Points from older to newer around the read position.
    const double xm1 = at (i + 2), x0 = at (i + 1), x1 = at (i), x2 = i >= 2 ? at (i - 1) : at (i);
    const double c1 = 0.5 * (x1 - xm1), c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2, c3 = 0.5 * (x2 - xm1) + 1.5 * (x0 - x1);
    return x0 + f * (c1 + f * (c2 + f * c3));
}

TEST (DelayLine, CubicReadsAndClamps)
{
    DelayLine line;
    line.prepare (1000.0);   // 8192 samples
    std::vector<double> history;   // newest first
    for (int n = 0; n < 9000; ++n)   // wraps past the end once
    {
        const double v = std::sin (0.05 * n) + 0.3 * std::cos (0.31 * n);
        line.write (v);
        history.insert (history.begin(), (double) (float) v);
    }

    struct Case { double delay, readsAs; };
    const double maxDelay = line.getMaxDelay();
    for (const auto& k : { Case { 1.0, 1.0 }, Case { 2.0, 2.0 }, Case { 37.0, 37.0 }, Case { 2.5, 2.5 }, Case { 7.25, 7.25 },
                           Case { 1.5, 1.5 }, Case { 1.001, 1.001 }, Case { 0.0, 1.0 }, Case { -3.0, 1.0 },
                           Case { maxDelay - 0.5, maxDelay - 0.5 }, Case { maxDelay + 100.0, maxDelay } })
    {
        SCOPED_TRACE (k.delay);
        EXPECT_NEAR (line.read (k.delay), reference (history, k.readsAs), 1.0e-9);
    }
    EXPECT_EQ (line.read (1.0), history[0]);   // exactly the sample written last
}

// Between 1 and 2 samples the slot about to be overwritten (a buffer length
// old) must not leak into the read.
TEST (DelayLine, ShortReadsIgnoreTheOldestSlot)
{
    DelayLine line;
    line.prepare (1000.0);
    for (int n = 0; n < line.getLength() - 3; ++n)
        line.write (n == 0 ? 1000.0 : 0.0);   // the oldest slot near the write index holds 1000
    line.write (0.0);
    line.write (0.0);
    line.write (1.0);
    // The slot at the write index now holds the 1000 written a buffer length ago.
    EXPECT_EQ (line.data()[line.getWriteIndex()], 1000.0f);
    const double y = line.read (1.5);
    EXPECT_NEAR (y, reference ({ 1.0, 0.0, 0.0 }, 1.5), 1.0e-12);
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

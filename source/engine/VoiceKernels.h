#pragma once

#include "engine/DelayLine.h"
#include "engine/Filters.h"
#include "engine/Kernels.h"
#include "engine/VoiceBus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tnmx
{

/** Largest magnitude a delay line stores: far beyond any audio, far inside
    float, so that even an absurd finite input cannot overflow the storage into
    infinity and poison the feedback loop. */
inline constexpr double kLineLimit = 1.0e30;

inline double limitForLine (double v) noexcept
{
    return v > kLineLimit ? kLineLimit : (v < -kLineLimit ? -kLineLimit : v);
}

/** A smoother whose glide has come to rest: its value no longer changes by any
    amount that matters, so it can stand still at its target. */
inline bool settle (Smoother& s) noexcept
{
    if (std::abs (s.target - s.current) > 1.0e-9 * std::max (1.0, std::abs (s.target)))
        return false;
    s.current = s.target;
    return true;
}

/** Whether a Doppler-free head stands still: no crossfade runs and its target
    is within half a sample of where it reads. */
inline bool dopplerFreeStill (const DopplerFreeReader& reader, const Smoother& delay) noexcept
{
    return reader.fade >= 1.0f && std::abs (delay.target - reader.delay) <= 0.5;
}

/** A still read head over samples start..start+n of a pass: the head moves
    one sample per sample with a fixed fraction, so the cubic read becomes a
    four-tap filter over consecutive samples. Returns false (and reads
    nothing) when the head is too close for the run or the run wraps. */
inline bool readStill (const DelayLine& line, double delaySamples, int start, int n, double* y) noexcept
{
    const int mask = line.getMask();
    if (delaySamples < 2.0 || delaySamples > line.getMaxDelay())
        return false;
    // Whole samples and fraction as DelayLine::readAt takes them.
    const double whole = std::ceil (delaySamples);
    int first = line.getWriteIndex() + start - (int) whole;
    if (first < 0)
        first += mask + 1;
    if (first < 1 || first + n + 2 > mask)
        return false;

    const auto [a, b, c, d] = DelayLine::cubicWeights (whole - delaySamples);
    kernels().stillRead (line.data() + first, a, b, c, d, n, y);
    return true;
}

inline bool readStill (const DelayLine& line, double delaySamples, int n, double* y) noexcept
{
    return readStill (line, delaySamples, 0, n, y);
}

/** A still head's read worked out for one delay: the whole samples back and
    the cubic weights of readStill, kept while the head stands there. */
struct StillHead
{
    int whole = 0;   ///< 0 when the delay is out of the filter's reach
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;

    static StillHead at (const DelayLine& line, double delaySamples) noexcept
    {
        StillHead head;
        if (delaySamples < 2.0 || delaySamples > line.getMaxDelay())
            return head;
        const double whole = std::ceil (delaySamples);
        const auto w = DelayLine::cubicWeights (whole - delaySamples);
        head.whole = (int) whole;
        head.a = w.a;
        head.b = w.b;
        head.c = w.c;
        head.d = w.d;
        return head;
    }
};

/** readStill for `head` over the first n samples of a pass, times `gain`,
    added into sum as well: one loop for a panned voice's echo and its share
    of the fed-back sum. Returns false (and does nothing) where readStill
    would. */
inline bool readStillGain (const DelayLine& line, const StillHead& head, double gain, int n, double* y, double* sum,
                           const Kernels& k) noexcept
{
    if (head.whole == 0)
        return false;
    const int mask = line.getMask();
    int first = line.getWriteIndex() - head.whole;
    if (first < 0)
        first += mask + 1;
    if (first < 1 || first + n + 2 > mask)
        return false;
    k.stillReadGain (line.data() + first, head.a, head.b, head.c, head.d, gain, n, y, sum);
    return true;
}

/** The reads of a head at a fixed delay over samples start..start+n of a pass
    (the line's write index at the pass's start): one filter where it can,
    else one cubic read per sample. Reads only what was written before the
    pass when the delay is at least start + n + 2. */
inline void readFixed (const DelayLine& line, double delaySamples, int start, int n, double* y) noexcept
{
    if (readStill (line, delaySamples, start, n, y))
        return;
    const float* data = line.data();
    const int mask = line.getMask(), w0 = line.getWriteIndex() + start;
    const double maxDelay = line.getMaxDelay();
    for (int s = 0; s < n; ++s)
        y[s] = DelayLine::readAt (data, mask, (w0 + s) & mask, maxDelay, delaySamples);
}

/** The write index a gliding head's kernel reads from over a pass of n
    samples whose delays lie within lowest..highest: every delay within
    2..the line's reach and no read wrapping round the end of the line
    within the pass. That is the line's write index, or the write index plus
    the line's length while the head reaches back past the line's start into
    its end (the same samples, with no mask needed). -1 where neither holds:
    the reads then need the masked, clamped readAt. */
inline int glideReadStart (const DelayLine& line, double lowest, double highest, int n) noexcept
{
    if (! (lowest >= 2.0 && highest <= line.getMaxDelay()))
        return -1;
    const int mask = line.getMask(), w0 = line.getWriteIndex();
    for (const int from : { w0, w0 + mask + 1 })
        if ((double) from - highest >= 2.0 && (double) (from + n) - lowest + 3.0 <= (double) mask)
            return from;
    return -1;
}

/** The reads of a head whose delay moves sample by sample: delays[s] at
    sample s of the pass, a glide from delays[0] to delays[n - 1] (so every
    delay lies between the two). */
inline void readGliding (const DelayLine& line, const double* delays, int n, double* y) noexcept
{
    const float* data = line.data();
    const int mask = line.getMask(), w0 = line.getWriteIndex();
    const double maxDelay = line.getMaxDelay();

    // The usual case, where the cubic read needs neither clamps nor masks and
    // gives the bits of DelayLine::readAt.
    const int from = glideReadStart (line, std::min (delays[0], delays[n - 1]), std::max (delays[0], delays[n - 1]), n);
    if (from >= 0)
    {
        kernels().glideRead (data, from, delays, n, y);
        return;
    }

    for (int s = 0; s < n; ++s)
        y[s] = DelayLine::readAt (data, mask, (w0 + s) & mask, maxDelay, delays[s]);
}

//==============================================================================
/** The powers of a smoother's decay, so that a glide over a pass is one
    multiply-add per sample with no sample waiting for the one before:
    after i steps a one-pole glide stands at target + (start - target) x (1 - c)^i. */
struct GlideTable
{
    std::array<double, kChunk + 1> decay {};

    void prepare (const Smoother& s) noexcept
    {
        for (std::size_t i = 0; i < decay.size(); ++i)
            decay[i] = std::pow (1.0 - s.coefficient, (double) i);
    }
};

/** The next n values of `s` (what n calls of step() return, up to rounding)
    into out; `s` ends where those steps leave it. */
inline void glide (Smoother& s, const GlideTable& table, int n, double* out) noexcept
{
    const double target = s.target, e = s.current - target;
    const double* decay = table.decay.data() + 1;
    for (int i = 0; i < n; ++i)
        out[i] = flushTiny (target + e * decay[i]);
    s.current = target + e * table.decay[(std::size_t) n];
}

/** The reads of a head gliding as `glide (s, table, n, ...)` would move it,
    times `gain` into y and added into sum, with `s` moved on as glide leaves
    it, where the whole glide stays within the kernel's reach of the line;
    returns false (and does nothing) where it would not. */
inline bool readGlideGain (const DelayLine& line, Smoother& s, const GlideTable& table, double gain, int n, double* y,
                           double* sum) noexcept
{
    const double target = s.target, e = s.current - target;
    const double* decay = table.decay.data() + 1;
    const double from = flushTiny (target + e * decay[0]), to = flushTiny (target + e * decay[n - 1]);
    // As readGliding's kernel path, with every delay of 2 or more (where
    // glide's flush changes nothing).
    const int w0 = glideReadStart (line, std::min (from, to), std::max (from, to), n);
    if (w0 < 0)
        return false;
    kernels().glideReadGain (line.data(), w0, target, e, decay, gain, n, y, sum);
    s.current = target + e * table.decay[(std::size_t) n];
    return true;
}

//==============================================================================
/** Every crossfade of a DopplerFreeReader runs through the same fade values
    for a given step: this table holds them, sample by sample, with their
    weights, so that a pass of crossfade costs two filters and a mix. */
struct CrossfadeTable
{
    std::vector<float> fades;     ///< the fade after each update of a crossfade, all below 1
    std::vector<double> weights;  ///< crossfadeWeight of each
    float step = 1.0f;

    /** Allocates: never on the audio thread. */
    void prepare (float fadeStep)
    {
        step = fadeStep;
        fades.clear();
        weights.clear();
        DopplerFreeReader r;
        r.jumpTo (1.0);
        for (r.update (3.0, fadeStep); r.fade < 1.0f; r.update (3.0, fadeStep))
        {
            fades.push_back (r.fade);
            weights.push_back (DopplerFreeReader::crossfadeWeight (r.fade));
        }
    }

    /** Position of `fade` in the table, or -1 when it is not one of its values. */
    int indexOf (float fade) const noexcept
    {
        const auto it = std::lower_bound (fades.begin(), fades.end(), fade);
        return it != fades.end() && *it == fade ? (int) (it - fades.begin()) : -1;
    }
};

/** The reads of a Doppler-free head pair over the next n samples of a line,
    with the head updates of those samples towards `target` (each sample's
    update, then its read, as DopplerFreeReader does sample by sample). The
    heads stand still between jumps, so each stretch is one or two filters and
    the crossfade mix. Every head (delay, previous delay, target) must be at
    least n + 2 samples away, so that the reads see only what was written
    before the pass. Returns false, reading and changing nothing, for a fade
    the table does not know (one that did not come from `update`). */
inline bool readDopplerFree (const DelayLine& line, DopplerFreeReader& reader, double target, const CrossfadeTable& table,
                             int n, double* y, double* other) noexcept
{
    DopplerFreeReader r = reader;
    const int length = (int) table.fades.size();
    int i = 0;
    while (i < n)
    {
        int j;   // fade index of sample i
        if (r.fade >= 1.0f)
        {
            if (! (target - r.delay > 0.5 || r.delay - target > 0.5))
            {
                readFixed (line, r.delay, i, n - i, y + i);
                break;
            }
            r.previousDelay = r.delay;
            r.delay = target;
            j = 0;
        }
        else
        {
            const int k = table.indexOf (r.fade);
            if (k < 0)
                return false;
            j = k + 1;
        }

        if (j >= length)
        {
            // The fade completes on this sample: the new head alone.
            r.fade = 1.0f;
            readFixed (line, r.delay, i, 1, y + i);
            ++i;
            continue;
        }

        const int m = std::min (n - i, length - j);
        readFixed (line, r.delay, i, m, y + i);
        readFixed (line, r.previousDelay, i, m, other + i);
        kernels().crossfadeMix (table.weights.data() + j, other + i, m, y + i);
        r.fade = table.fades[(std::size_t) (j + m - 1)];
        i += m;
    }
    reader = r;
    return true;
}

} // namespace tnmx

#pragma once

#include <cmath>
#include <vector>

namespace tnmx
{

/** A circular float sample store read with four-point cubic (Catmull-Rom)
    interpolation. The length is a power of two so that every index wraps with
    a mask. Sized in `prepare` only; reads and writes never allocate. */
class DelayLine
{
public:
    /** Sizes and clears the line for `sampleRate` (48000 when not above 0): the
        smallest power of two from 4 up that holds max(5.1 s, 2 samples) + 4, so
        the longest delay time of 5 s always fits. Allocates: never on the audio
        thread after the host's prepareToPlay. */
    void prepare (double sampleRate);

    /** All samples to 0, write index 0; memory and maxDelay kept. Audio thread. */
    void reset() noexcept;

    /** Appends one sample. Audio thread. */
    void write (double value) noexcept
    {
        buffer[(std::size_t) writeIndex] = (float) value;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** The sample `delaySamples` before the next write, cubic-interpolated;
        the delay is clamped to 1..maxDelay. A delay of exactly 1 is the sample
        written last. Audio thread. */
    double read (double delaySamples) const noexcept
    {
        return readAt (buffer.data(), mask, writeIndex, maxDelay, delaySamples);
    }

    /** The read of `read` on raw fields, for loops that keep them in registers. */
    static double readAt (const float* data, int mask, int writeIndex, double maxDelay, double delaySamples) noexcept
    {
        const double d = delaySamples < 1.0 ? 1.0 : (delaySamples > maxDelay ? maxDelay : delaySamples);
        // The fraction comes from the delay alone (exact: d and its ceiling lie
        // within a factor of two), never from writeIndex - d, whose rounding
        // would change with the write index: the same settings then play the
        // same samples however long the line has run.
        const double whole = std::ceil (d);
        const double f = whole - d;
        const int i = writeIndex - (int) whole;
        const double xm1 = data[(i - 1) & mask];
        const double x0 = data[i & mask];
        const double x1 = data[(i + 1) & mask];
        // Below 2 samples the fourth point would be the slot about to be
        // written, a whole buffer length old: the newest sample stands in.
        const double x2 = d < 2.0 ? x1 : (double) data[(i + 2) & mask];

        const auto w = cubicWeights (f);
        return w.a * xm1 + w.b * x0 + w.c * x1 + w.d * x2;
    }

    /** The Catmull-Rom weights of the four points around a read `f` (0..1)
        past the second: every read of a line, still or moving, sums
        a x[-1] + b x[0] + c x[1] + d x[2] in this order, so that a head reads
        the same bits whichever loop runs it. */
    struct Weights { double a, b, c, d; };
    static Weights cubicWeights (double f) noexcept
    {
        const double f2 = f * f, f3 = f2 * f;
        return { -0.5 * f + f2 - 0.5 * f3,
                 1.0 - 2.5 * f2 + 1.5 * f3,
                 0.5 * f + 2.0 * f2 - 1.5 * f3,
                 -0.5 * f2 + 0.5 * f3 };
    }

    int getLength() const noexcept { return mask + 1; }
    int getMask() const noexcept { return mask; }
    int getWriteIndex() const noexcept { return writeIndex; }
    double getMaxDelay() const noexcept { return maxDelay; }
    float* data() noexcept { return buffer.data(); }
    const float* data() const noexcept { return buffer.data(); }

    /** Lets a processing loop that wrote through `data()` store its index back. */
    void setWriteIndex (int index) noexcept { writeIndex = index & mask; }

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int mask = 3;
    int writeIndex = 0;
    double maxDelay = 1.0;
};

//==============================================================================
/** Two read heads over a DelayLine. With Doppler-free off one head follows the
    smoothed delay (a change of time bends the pitch, as on tape); with it on a
    jump moves to a second head and the two are crossfaded with a raised
    cosine over 25 ms, so a moving echo never changes pitch. Audio thread. */
struct DopplerFreeReader
{
    double delay = 1.0;          ///< samples, the head that is sounding
    double previousDelay = 1.0;  ///< samples, the head fading out
    float fade = 1.0f;           ///< 0..1; 1 = only the current head sounds

    /** Puts both heads at `delaySamples` with no fade running. */
    void jumpTo (double delaySamples) noexcept
    {
        delay = previousDelay = delaySamples;
        fade = 1.0f;
    }

    /** Head update with Doppler-free off: both heads follow the smoothed delay. */
    void follow (double smoothedDelay) noexcept { jumpTo (smoothedDelay); }

    /** Head update with Doppler-free on, once per sample before `read`.
        A target that moves while a crossfade runs is held until the fade
        completes; then the head jumps to the latest target. A crossfade
        therefore always runs from the head that is sounding, and a target that
        moves every block never drops a head that still carries the sound. */
    void update (double targetDelay, float fadeStep) noexcept
    {
        if (fade < 1.0f)
        {
            // Completes on the step that nominally reaches 1, so float rounding
            // never adds a sample: at 48 kHz a fade lasts exactly 1200 samples.
            fade = fade + fadeStep < 1.0f - 0.5f * fadeStep ? fade + fadeStep : 1.0f;
        }
        else if (targetDelay - delay > 0.5 || delay - targetDelay > 0.5)
        {
            previousDelay = delay;
            delay = targetDelay;
            fade = fadeStep < 1.0f ? fadeStep : 1.0f;
        }
    }

    /** The line through both heads (one read while no crossfade runs). */
    double read (const DelayLine& line) const noexcept
    {
        return readAt (line.data(), line.getMask(), line.getWriteIndex(), line.getMaxDelay());
    }

    /** The read of `read` on a line's raw fields, for loops that keep them in registers. */
    double readAt (const float* data, int mask, int writeIndex, double maxDelay) const noexcept
    {
        if (fade >= 1.0f)
            return DelayLine::readAt (data, mask, writeIndex, maxDelay, delay);
        const double w = crossfadeWeight (fade);
        return w * DelayLine::readAt (data, mask, writeIndex, maxDelay, delay)
             + (1.0 - w) * DelayLine::readAt (data, mask, writeIndex, maxDelay, previousDelay);
    }

    /** Weight of the current head at crossfade position `fade`. */
    static double crossfadeWeight (float fade) noexcept;
};

/** Length of a delay line for `sampleRate` (48000 when not above 0). Any thread. */
int delayLineLength (double sampleRate) noexcept;

} // namespace tnmx

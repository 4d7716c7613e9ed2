#pragma once

#include "engine/LaneKernels.h"

namespace tnmx
{

/** The engine's innermost loops, built twice on x86-64: for the baseline the
    whole build targets (SSE2) and for AVX2 with FMA, chosen by what the CPU
    has. Both builds do the same operations in the same order (no multiply
    and add is fused), so both give the same bits; elsewhere (ARM, or a
    compiler without function targets) there is the baseline only, which the
    compiler vectorises for that machine (two doubles wide on NEON). */
struct Kernels
{
    /** y[s] = a x[s-1] + b x[s] + c x[s+1] + d x[s+2] for s < n: a still read head. */
    void (*stillRead) (const float* x, double a, double b, double c, double d, int n, double* y) noexcept;

    /** The still read head of stillRead times g into y, and y added into sum:
        a panned voice's echo and its share of the fed-back sum. */
    void (*stillReadGain) (const float* x, double a, double b, double c, double d, double g, int n, double* y,
                           double* sum) noexcept;

    /** The cubic reads of a gliding head for s < n <= kChunk: delays[s] (each
        within 2..the line's reach, no read wrapping round the line) before
        write position w0 + s of the line at `data`, as DelayLine::readAt. */
    void (*glideRead) (const float* data, int w0, const double* delays, int n, double* y) noexcept;

    /** The reads of glideRead at the delays of a glide, target + e x decay[s]
        at sample s (as `glide` gives them, each within glideRead's reach),
        times g into y, and y added into sum: a gliding panned voice's echo
        and its share of the fed-back sum, with no pass for the delays. */
    void (*glideReadGain) (const float* data, int w0, double target, double e, const double* decay, double g, int n, double* y,
                           double* sum) noexcept;

    /** wet[i] += out[i] x (g0 + step x (i + 1)) for i < n: a ramping loudspeaker gain. */
    void (*rampAdd) (const double* out, double g0, double step, int n, double* wet) noexcept;

    /** y[s] = w[s] y[s] + (1 - w[s]) other[s] for s < n: a crossfade between two heads. */
    void (*crossfadeMix) (const double* w, const double* other, int n, double* y) noexcept;

    /** y[i] += x[i] x g for i < n. */
    void (*multiplyAdd) (const double* x, double g, int n, double* y) noexcept;

    /** The one-pole air filters of up to 16 voices as lanes: n samples of
        `x` (sample i of lane k at x[i * airLaneCount(lanes) + k]) in place,
        lane k with coefficient[k] and state[k], as AirFilter::processEnabled. */
    void (*airLanes) (double* x, int lanes, int n, const double* coefficient, double* state) noexcept;

    /** wet[i] += sum over k < count of outs[k][i] x (g0[k] + step[k] x (i + 1)),
        for i < n, adding in k order: count ramping sources into one
        loudspeaker, each as rampAdd would add it, in one pass over wet. */
    void (*rampAddMany) (const double* const* outs, const double* g0, const double* step, int count, int n,
                         double* wet) noexcept;

    /** See runCutLanes. */
    void (*cutLanes) (double* x, int lanes, int n, CutLanes* low, const CutShape& lowShape, CutLanes* high,
                      const CutShape& highShape) noexcept;

    const char* name;
};

/** The lanes the air kernel runs for `voices` voices: an even count, at most 16. */
constexpr int airLaneCount (int voices) noexcept
{
    return voices <= 2 ? 2 : (voices >= 16 ? 16 : voices + (voices & 1));
}

enum class KernelSet { baseline, avx2 };

/** The kernels of a set; a set this build or CPU does not have gives the baseline. Any thread. */
const Kernels& kernelsOf (KernelSet set) noexcept;

/** Whether this build has AVX2 kernels and the CPU runs them. Any thread. */
bool cpuHasAvx2() noexcept;

/** The kernels the engine runs: the widest the CPU has, unless the
    environment variable TNMX_KERNELS is "baseline" at the first call, or a
    test has chosen a set with useKernels. Any thread; lock-free. */
const Kernels& kernels() noexcept;

/** Makes every engine run `set` from its next kernel call (a test hook, to
    run both builds on the same input). Not for the audio thread. */
void useKernels (KernelSet set) noexcept;

} // namespace tnmx

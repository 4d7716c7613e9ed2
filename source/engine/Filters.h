#pragma once

// Forces a small step into each caller: the vector-lane kernels are built
// once per instruction set, and the step has to be compiled into every build
// as part of its loop rather than called.
#if defined(__GNUC__) || defined(__clang__)
 #define TNMX_INLINE inline __attribute__ ((always_inline))
#else
 #define TNMX_INLINE inline
#endif

namespace tnmx
{

/** Flushes magnitudes below 1e-24 to 0, keeping states out of the denormal range. */
inline double flushTiny (double v) noexcept
{
    return (v < 1.0e-24 && v > -1.0e-24) ? 0.0 : v;
}

//==============================================================================
/** One-pole glide of a control value towards its target. Audio thread. */
struct Smoother
{
    double coefficient = 1.0;
    double current = 0.0;
    double target = 0.0;

    /** Sets the coefficient for time constant `tauSeconds` at `sampleRate`
        (no smoothing when the rate is not above 0). */
    void prepare (double tauSeconds, double sampleRate) noexcept;

    /** One sample of glide; returns the value to use (tiny values as 0; the
        stored value is not flushed). */
    double step() noexcept
    {
        current += (target - current) * coefficient;
        return flushTiny (current);
    }

    void snap() noexcept { current = target; }

    /** What n calls of step() return, into out, the smoother left as they
        leave it. A smoother whose next step would not move it is at rest and
        gives the same value every time: then no step is taken. */
    void steps (double* out, int n) noexcept
    {
        if (current + (target - current) * coefficient == current)
        {
            const double v = flushTiny (current);
            for (int i = 0; i < n; ++i)
                out[i] = v;
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = step();
    }
};

//==============================================================================
/** The air simulation: a one-pole lowpass (topology-preserving) in a delay
    voice's feedback path whose cutoff falls with the voice's air amount.
    Audio thread, except `prepare`. */
struct AirFilter
{
    bool enabled = false;
    double sampleRate = 48000.0;
    double cutoffHz = 20000.0;
    double coefficient = 0.0;   ///< g / (1 + g), g = tan(pi cutoff / rate)
    double state = 0.0;

    /** Rate (48000 when not above 0), cutoff at its top, state 0; leaves `enabled`. */
    void prepare (double newSampleRate) noexcept;

    /** Once per block from air amount `amount` (see airCutoffHz); an amount of
        about 0 disables the filter and clears its state. */
    void update (double amount) noexcept;

    void reset() noexcept { state = 0.0; }

    /** One sample; the input unchanged while disabled. */
    double process (double x) noexcept
    {
        if (! enabled)
            return x;
        return processEnabled (x);
    }

    /** One sample of the running filter, for loops that decide `enabled` per block. */
    double processEnabled (double x) noexcept
    {
        const double v = (x - state) * coefficient;
        const double y = state + v;
        state = flushTiny (y + v);
        return y;
    }

    /** Cutoff in Hz for air amount `amount` (> 0.001) at `sampleRate`:
        20 kHz x e^(-0.035 A), held within 900..20000 Hz and below 0.45 x rate. */
    static double airCutoffHz (double amount, double sampleRate) noexcept;

private:
    void setCutoff (double hz) noexcept;
};

//==============================================================================
/** The coefficients of the cut filters' state-variable recursion for one
    cutoff (see CutFilter::setCutoff); the twelve channels' lanes share them. */
struct CutShape
{
    double a1 = 1.0, a2 = 0.0, a3 = 0.0, k = 1.4142135623730951;
};

/** One sample of the state-variable recursion of shape `s` from states ic1,
    ic2 (flushed below 1e-24): returns the lowpass output, `band` receives the
    bandpass. The scalar filter and the vector lanes both step through this,
    so that a lane gives a CutFilter's bits. */
TNMX_INLINE double cutFilterStep (const CutShape& s, double x, double& ic1, double& ic2, double& band) noexcept
{
    const double w = x - ic2;
    band = s.a1 * ic1 + s.a2 * w;
    const double low = ic2 + s.a2 * ic1 + s.a3 * w;
    ic1 = flushTiny (2.0 * band - ic1);
    ic2 = flushTiny (2.0 * low - ic2);
    return low;
}

/** Second-order Butterworth state-variable filter (topology-preserving), used
    as the 12 dB/octave low cut (highpass output) and high cut (lowpass
    output) of the wet signal. Audio thread, except `prepare`. */
struct CutFilter
{
    double sampleRate = 48000.0;
    CutShape shape;
    double ic1eq = 0.0, ic2eq = 0.0;

    /** Rate (48000 when not above 0) and states 0. */
    void prepare (double newSampleRate) noexcept;

    /** Cutoff in Hz: at least 5, at most 0.45 x rate. Once per block. */
    void setCutoff (double hz) noexcept;

    void reset() noexcept { ic1eq = ic2eq = 0.0; }

    /** One sample; returns the lowpass output, `band` receives the bandpass. */
    double tick (double x, double& band) noexcept { return cutFilterStep (shape, x, ic1eq, ic2eq, band); }

    double lowpass (double x) noexcept
    {
        double band;
        return tick (x, band);
    }

    double highpass (double x) noexcept
    {
        double band;
        const double low = tick (x, band);
        return x - shape.k * band - low;
    }
};

/** Below this "lowCut" the low cut is switched out (not run, state frozen). */
inline constexpr double kLowCutOffHz = 25.0;
/** At or above this "highCut" the high cut is switched out. */
inline constexpr double kHighCutOffHz = 19500.0;

} // namespace tnmx

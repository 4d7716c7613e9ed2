#pragma once

#include <vector>

namespace tnmx
{

/** A short impulse response taken from `fromRateHz` to `toRateHz` through a
    band-limited (Kaiser-windowed sinc) interpolation, scaled so that the
    response keeps its gain at every frequency both rates carry: the
    response's own filter at the new rate. Its cutoff is the lower rate's
    Nyquist frequency (a little below, for the window's transition); output
    sample m is the response at time m / toRateHz, for as many samples as
    cover the input's duration. Equal rates copy. Any thread; allocates. */
std::vector<float> resampleResponse (const float* response, int length, double fromRateHz, double toRateHz);

} // namespace tnmx

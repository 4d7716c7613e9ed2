/*
 * Turns the bus into a binaural pair by convolving each channel's recent past with the two ear
 * responses of its direction. `prepare` chooses and resamples the responses and sizes the
 * histories. `process` then works in passes of at most kChunk samples: it copies the input behind
 * each channel's past, moves the fade, sums the ears from the histories, writes them into the bus
 * and advances the window. Because the input is in the history before any output is written, the
 * ears can overwrite channels in place.
 */
#include "engine/HeadphonePreview.h"

#include "engine/BinauralFir.h"
#include "engine/Resampler.h"
#include "engine/hrir/HrirSet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tnmx
{

namespace
{
    // NaN fails the <= test too and becomes 0; infinities and oversized sums are held at plus or
    // minus FLT_MAX.
    float guarded (double v) noexcept
    {
        // The ears sum many channels; a sum past float's range (or one of
        // opposite infinities) must not reach the output.
        if (! (std::abs (v) <= (double) FLT_MAX))
            return v != v ? 0.0f : (v > 0.0 ? FLT_MAX : -FLT_MAX);
        return (float) v;
    }

    // Takes degrees but returns radians, 0 to pi: the arc cosine of the dot product of the two
    // unit vectors. The clamp keeps rounding from pushing the product outside acos's domain.
    double angleBetweenDeg (float az1, float el1, float az2, float el2) noexcept
    {
        constexpr double toRad = 3.14159265358979323846 / 180.0;
        const double a1 = az1 * toRad, e1 = el1 * toRad, a2 = az2 * toRad, e2 = el2 * toRad;
        const double dot = std::cos (e1) * std::cos (e2) * std::cos (a1 - a2) + std::sin (e1) * std::sin (e2);
        return std::acos (std::clamp (dot, -1.0, 1.0));
    }
    /** Samples of room beyond the past in each channel's history: the
        window moves back to the start once every few passes. */
    constexpr int kHistoryRoom = 4 * kChunk;
} // namespace

int HeadphonePreview::nearestDirection (float azimuthDeg, float elevationDeg) noexcept
{
    int best = 0;
    // Larger than any angle the comparison can meet (at most pi), so the first row replaces it.
    double bestAngle = 10.0;
    for (int r = 0; r < hrirCount(); ++r)
    {
        const auto& d = hrirDirection (r);
        const double angle = angleBetweenDeg (azimuthDeg, elevationDeg, d.azimuthDeg, d.elevationDeg);
        // The small margin lets the lower row win a tie, whatever the rounding of the two angles.
        if (angle < bestAngle - 1e-9)
        {
            bestAngle = angle;
            best = r;
        }
    }
    return best;
}

void HeadphonePreview::prepare (double sampleRate, const BusChannels& bus)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    numBusChannels = std::clamp (bus.numChannels, 0, kNumChannels);

    // Every distinct direction of the bus once.
    std::array<int, kNumChannels> setRow {};
    int numRows = 0;
    for (int c = 0; c < kNumChannels; ++c)
    {
        directional[(size_t) c] = c < numBusChannels && bus.info[(size_t) c].directional;
        responseRow[(size_t) c] = -1;
        if (! directional[(size_t) c])
            continue;
        const int row = nearestDirection (bus.info[(size_t) c].azimuthDeg, bus.info[(size_t) c].elevationDeg);
        // Channels nearest to the same direction share one pair of responses: if channels 0, 1 and
        // 2 map to set rows 7, 9 and 7, their responseRow becomes 0, 1, 0 and two pairs are
        // stored.
        for (int r = 0; r < numRows; ++r)
            if (setRow[(size_t) r] == row)
                responseRow[(size_t) c] = r;
        if (responseRow[(size_t) c] < 0)
        {
            setRow[(size_t) numRows] = row;
            responseRow[(size_t) c] = numRows++;
        }
    }

    // One response is resampled just to learn the length. Every slot in `responses` is this wide,
    // so the copies below rely on all responses resampling to the same length, as they share input
    // length and rates.
    length = (int) resampleResponse (hrirDirection (0).left, hrirLength(), hrirSampleRateHz(), rate).size();
    responses.assign ((size_t) (numRows * 2 * length), 0.0f);
    for (int r = 0; r < numRows; ++r)
    {
        const auto& d = hrirDirection (setRow[(size_t) r]);
        const auto left = resampleResponse (d.left, hrirLength(), hrirSampleRateHz(), rate);
        const auto right = resampleResponse (d.right, hrirLength(), hrirSampleRateHz(), rate);
        std::copy (left.begin(), left.end(), responses.begin() + (long) (2 * r) * length);
        std::copy (right.begin(), right.end(), responses.begin() + (long) (2 * r + 1) * length);
    }

    // With the room of four chunks, four full passes fit before the window has to move back.
    historyStride = std::max (0, length - 1) + kHistoryRoom;
    history.assign ((size_t) (numBusChannels * historyStride), 0.0f);
    historyStart = 0;
    // At 48000 Hz the fade takes 480 samples, so the step is 1/480; the lower bound of one sample
    // keeps the step from exceeding 1.
    mixStep = 1.0 / std::max (1.0, kFadeSeconds * rate);
    mix = enabled ? 1.0 : 0.0;
    prepared = true;
}

void HeadphonePreview::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    historyStart = 0;
}

const float* HeadphonePreview::getLeftResponse (int c) const noexcept
{
    // The range tests come first, so that a bad index never reaches responseRow.
    if (c < 0 || c >= numBusChannels || responseRow[(size_t) c] < 0)
        return nullptr;
    return responses.data() + (long) (2 * responseRow[(size_t) c]) * length;
}

const float* HeadphonePreview::getRightResponse (int c) const noexcept
{
    const float* l = getLeftResponse (c);
    return l != nullptr ? l + length : nullptr;
}

void HeadphonePreview::renderEars (int numChannels, int n) noexcept
{
    std::fill_n (earL.data(), n, 0.0f);
    std::fill_n (earR.data(), n, 0.0f);
    const int past = length - 1;
    for (int c = 0; c < numChannels; ++c)
    {
        // Points at the pass's first new sample, with `past` older ones directly before it for the
        // convolution to reach back to.
        const float* x = history.data() + (long) c * historyStride + historyStart + past;
        if (directional[(size_t) c])
            binauralFirAccumulate (x, getLeftResponse (c), getRightResponse (c), length, earL.data(), earR.data(), n);
        else
            for (int i = 0; i < n; ++i)
            {
                earL[(size_t) i] += x[i];
                earR[(size_t) i] += x[i];
            }
    }
}

void HeadphonePreview::process (float* const* channels, int numChannels, float* left, float* right, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || left == nullptr || right == nullptr)
        return;
    const int nc = std::clamp (numChannels, 0, numBusChannels);
    const int past = length - 1;
    const double target = enabled ? 1.0 : 0.0;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);
        for (int c = 0; c < nc; ++c)
        {
            float* h = history.data() + (long) c * historyStride + historyStart;
            std::memcpy (h + past, channels[c] + start, sizeof (float) * (size_t) n);
        }

        // Taken before the mix moves, so the pass in which the fade arrives still uses the
        // per-sample crossfade.
        const bool fading = mix != target;
        if (mix > 0.0 || fading)
        {
            for (int i = 0; i < n; ++i)
            {
                // min and max land exactly on the target, which makes the exact comparison above
                // valid; at rest the second branch yields the target itself.
                mix = target > mix ? std::min (target, mix + mixStep) : std::max (target, mix - mixStep);
                mixScratch[(size_t) i] = mix;
            }
            renderEars (nc, n);

            float* l = left + start;
            float* r = right + start;
            const bool mono = left == right;
            if (! fading && mix >= 1.0)
            {
                // The channels must be cleared before the ears are written, since left and right
                // are two of them.
                for (int c = 0; c < nc; ++c)
                    std::fill_n (channels[c] + start, n, 0.0f);
                for (int i = 0; i < n; ++i)
                {
                    if (mono)
                        l[i] = guarded (0.5 * ((double) earL[(size_t) i] + earR[(size_t) i]));
                    else
                    {
                        l[i] = guarded (earL[(size_t) i]);
                        r[i] = guarded (earR[(size_t) i]);
                    }
                }
            }
            else
            {
                // Same order here: the feeds are scaled first, so l and r already hold their faded
                // loudspeaker signal when the ears are added.
                for (int c = 0; c < nc; ++c)
                {
                    float* x = channels[c] + start;
                    for (int i = 0; i < n; ++i)
                        x[i] = (float) (x[i] * (1.0 - mixScratch[(size_t) i]));
                }
                for (int i = 0; i < n; ++i)
                {
                    const double m = mixScratch[(size_t) i];
                    if (mono)
                        l[i] = guarded (l[i] + m * 0.5 * ((double) earL[(size_t) i] + earR[(size_t) i]));
                    else
                    {
                        l[i] = guarded (l[i] + m * earL[(size_t) i]);
                        r[i] = guarded (r[i] + m * earR[(size_t) i]);
                    }
                }
            }
        }

        // A channel the block does not bring keeps its past as it was.
        for (int c = nc; c < numBusChannels; ++c)
        {
            float* h = history.data() + (long) c * historyStride + historyStart;
            // historyStart advances for all channels together, so this past is shifted along by n
            // to stay inside the window. The ranges overlap when past exceeds n, hence memmove.
            std::memmove (h + n, h, sizeof (float) * (size_t) past);
        }
        historyStart += n;
        // Tests for a whole chunk, because the next pass may be longer than this one.
        if (historyStart + past + kChunk > historyStride)
        {
            for (int c = 0; c < numBusChannels; ++c)
            {
                float* h = history.data() + (long) c * historyStride;
                std::memmove (h, h + historyStart, sizeof (float) * (size_t) past);
            }
            historyStart = 0;
        }
    }
}

} // namespace tnmx

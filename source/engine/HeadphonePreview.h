#pragma once

#include "engine/ChannelLayout.h"
#include "engine/VoiceBus.h"

#include <array>
#include <vector>

namespace tnmx
{

/** The headphone preview: replaces the bus's loudspeaker feeds by their
    binaural sum, so that a bus of any layout can be judged on headphones.
    Each loudspeaker channel is convolved with the head-related impulse
    responses of its direction (the embedded MIT KEMAR set, resampled to the
    session's rate at `prepare`); a channel without a direction (the LFE) goes
    to both ears at unity. The two ears take the first two channels of the
    bus and every other channel falls silent; a mono bus gets the mean of the
    ears. The convolution is direct, so nothing is delayed beyond the
    responses' own arrival times.

    Switching crossfades the loudspeaker feeds and the binaural sum over
    10 ms, per sample; while off with the fade over the buffer is left
    untouched (each channel's past is still kept, so that switching on starts
    from the real signal). Audio thread after `prepare`; nothing allocates. */
class HeadphonePreview
{
public:
    static constexpr double kFadeSeconds = 0.01;

    /** Resamples the responses to `sampleRate` (48000 when not above 0) for
        the engine channels of `bus` and clears the past; the switch keeps its
        state and its fade ends. Allocates. */
    void prepare (double sampleRate, const BusChannels& bus);

    /** Clears the channels' past. Audio thread. */
    void reset() noexcept;

    /** Once per block, before `process`: whether the preview should sound. */
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }
    bool isEnabled() const noexcept { return enabled; }

    /** Works in place on the engine channels `channels` (engine order; only
        the first `numChannels`, at most those of the prepared bus, take part),
        writing the ears into `left` and `right`, two of those channels (the
        same one for a mono bus). Does nothing before `prepare`. */
    void process (float* const* channels, int numChannels, float* left, float* right, int numSamples) noexcept;

    /** The responses of engine channel `c` at the prepared rate, for tests:
        `getLength()` samples each; null for a channel without a direction. */
    const float* getLeftResponse (int c) const noexcept;
    const float* getRightResponse (int c) const noexcept;
    int getLength() const noexcept { return length; }

    /** The row of the embedded set nearest to a direction (degrees, azimuth
        positive to the right). Any thread. */
    static int nearestDirection (float azimuthDeg, float elevationDeg) noexcept;

private:
    void renderEars (int numChannels, int n) noexcept;

    bool prepared = false;
    bool enabled = false;
    double mix = 0.0;          ///< 0 loudspeakers .. 1 ears
    double mixStep = 1.0;      ///< per sample
    int length = 0;            ///< response taps at the prepared rate
    int numBusChannels = 0;
    std::array<bool, kNumChannels> directional {};
    std::array<int, kNumChannels> responseRow {};   ///< row of `responses` per engine channel; -1: none

    /** Left then right response of each distinct direction of the bus,
        `length` taps each. */
    std::vector<float> responses;
    /** Per engine channel: room for the past (length - 1 samples) and many
        passes; the past starts at historyStart, the pass's input follows it.
        The window walks on through the room and is moved back to its start
        only when the room is used up, not after every pass. */
    std::vector<float> history;
    int historyStride = 0;
    int historyStart = 0;
    std::array<float, kChunk> earL {}, earR {};
    std::array<double, kChunk> mixScratch {};
};

} // namespace tnmx

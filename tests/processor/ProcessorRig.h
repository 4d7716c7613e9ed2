#pragma once

// A real processor on a real bus layout, driven block by block as a host
// drives it, for the end-to-end tests of the audio path.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tnmx_test
{

/** A host transport that reports a fixed tempo, or none. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

/** Channel-major audio: signal[channel][sample]. */
using Signal = std::vector<std::vector<float>>;

inline Signal silence (int channels, int samples)
{
    return Signal ((std::size_t) channels, std::vector<float> ((std::size_t) samples, 0.0f));
}

struct ProcessorRig
{
    TavrinMorvexProcessor processor;
    TestPlayHead playHead;
    double sampleRate = 48000.0;
    int blockSize = 512;
    /** Signals are in the layout table's row order (as morvex-render's WAV
        files are) and mapped onto the bus by channel type, as a host's bus
        presents them; false hands them to the bus in bus order. */
    bool rowOrder = true;
    tnmx::BusChannels bus;

    /** Bus layout in and out (same set), then the host's prepareToPlay. */
    void prepare (const juce::AudioChannelSet& set, double rate = 48000.0, int block = 512)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set);
        buses.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (buses));
        sampleRate = rate;
        blockSize = block;
        bus = TavrinMorvexProcessor::busChannelsForChannelSet (set);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    /** Sets a parameter's plain value as the editor would, and checks it took. */
    void set (const char* id, float value)
    {
        processor.setParameterValue (id, value);
        ASSERT_NEAR (processor.rawValue (id), value, 1.0e-4f * std::max (1.0f, std::abs (value))) << id;
    }

    /** Every channel voice silent and without feedback, the output wet only,
        the wet filters out: each test switches on what it looks at. */
    void setQuietDefaults()
    {
        set ("dryWet", 100.0f);
        set ("airAmount", 0.0f);
        set ("lowCut", 20.0f);
        set ("highCut", 20000.0f);
        set ("outputGain", 0.0f);
        for (int c = 0; c < tnmx::kNumChannels; ++c)
        {
            set (tnmx::channelParamId (c, tnmx::chGain), -100.0f);
            set (tnmx::channelParamId (c, tnmx::chFeedback), 0.0f);
            set (tnmx::channelParamId (c, tnmx::chActive), 1.0f);
        }
    }

    /** Runs `input` through the processor in blocks of `blockSize` (or the
        given sizes, cycled) and returns the output. */
    Signal run (const Signal& input, std::vector<int> blockSizes = {})
    {
        if (blockSizes.empty())
            blockSizes.push_back (blockSize);

        const int channels = (int) input.size();
        const int length = (int) input[0].size();
        Signal output = input;
        juce::MidiBuffer midi;
        const auto busChannel = [&] (int c)
        { return rowOrder && channels == bus.numChannels ? bus.busIndex[(std::size_t) c] : c; };

        std::size_t next = 0;
        for (int done = 0; done < length;)
        {
            const int n = std::min (blockSizes[next++ % blockSizes.size()], length - done);
            juce::AudioBuffer<float> buffer (channels, n);
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (busChannel (c), 0, input[(std::size_t) c].data() + done, n);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                std::copy_n (buffer.getReadPointer (busChannel (c)), n, output[(std::size_t) c].data() + done);
            done += n;
        }
        return output;
    }
};

/** Index and value of the largest magnitude of `x` in [from, to). */
inline std::pair<int, float> peakOf (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    int at = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(std::size_t) i]) > std::abs (x[(std::size_t) at]))
            at = i;
    return { at, x[(std::size_t) at] };
}

inline float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

} // namespace tnmx_test

// The headphone preview on 7.1.4 at 48 kHz, at host blocks of 64 and 512
// samples. Seven repetitions each, reported as aggregates: quote the median.
//
// - headphonePreview: the preview alone (tnmx::HeadphonePreview on twelve
//   channels of noise, the LFE among them): "corePercent" is the share of one
//   core it takes to keep up with the audio, "realtime" seconds of audio per
//   CPU second.
// - processorWithPreview: the whole processor in CHANNELS mode (every channel
//   echoing, as in channelsMode), with the preview off and on in the same
//   run, so that the two "realtime" figures compare on the same load.

#include "PluginProcessor.h"

#include "engine/HeadphonePreview.h"
#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

void realtimeCounter (benchmark::State& state, int block)
{
    state.counters["realtime"] = benchmark::Counter ((double) block / kRate, benchmark::Counter::kIsIterationInvariantRate);
    // CPU seconds per second of audio, in percent: the inverse rate.
    state.counters["corePercent"] = benchmark::Counter ((double) block / kRate / 100.0,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

void headphonePreview (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto bus = tnmx::busChannelsForLayout (tnmx::Layout::Surround714);
    tnmx::HeadphonePreview preview;
    preview.setEnabled (true);
    preview.prepare (kRate, bus);

    juce::Random random (3);
    std::vector<std::vector<float>> source (12, std::vector<float> ((size_t) block));
    for (auto& channel : source)
        for (auto& v : channel)
            v = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
    auto buffers = source;
    float* channels[12];
    for (int c = 0; c < 12; ++c)
        channels[c] = buffers[(size_t) c].data();

    for (auto _ : state)
    {
        for (int c = 0; c < 12; ++c)
            std::copy (source[(size_t) c].begin(), source[(size_t) c].end(), buffers[(size_t) c].begin());
        preview.process (channels, 12, channels[0], channels[1], block);
        benchmark::DoNotOptimize (channels[0][0]);
    }
    realtimeCounter (state, block);
}

void processorWithPreview (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool on = state.range (1) != 0;
    const auto set = juce::AudioChannelSet::create7point1point4();
    auto p = std::make_unique<TavrinMorvexProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    p->setBusesLayout (buses);
    p->setParameterValue ("mode", 0.0f);
    p->setParameterValue ("dryWet", 50.0f);
    p->setParameterValue ("airAmount", 40.0f);
    p->setParameterValue ("lowCut", 120.0f);
    p->setParameterValue ("highCut", 8000.0f);
    p->setParameterValue ("lfeBypass", 0.0f);
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chActive), 1.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chGain), -3.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chFeedback), 35.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chTime), 200.0f + 37.0f * (float) c);
    }
    p->setHeadphonePreview (on);
    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);

    juce::AudioBuffer<float> buffer (12, block);
    juce::Random random (7);
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    const juce::AudioBuffer<float> source (buffer);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200 * 512 / block; ++i)
    {
        buffer.makeCopyOf (source, true);
        p->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    realtimeCounter (state, block);
}

} // namespace

BENCHMARK (headphonePreview)->ArgName ("block")->Arg (64)->Arg (512)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK (processorWithPreview)->ArgNames ({ "block", "preview" })->Args ({ 64, 0 })->Args ({ 64, 1 })->Args ({ 512, 0 })->Args ({ 512, 1 })
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

// Seven repetitions each, reported as aggregates: quote the median, since
// shared machines easily put one run off by 2x.
//
// The whole processor in CHANNELS mode, as a host runs it: 48 kHz, 512-sample
// blocks, every channel echoing with 35 % feedback, air 40 %, low cut 120 Hz
// and high cut 8 kHz. The counter "realtime" is seconds of audio per CPU
// second on one thread.
//
// Silent tail: after a loud second with 95 % feedback and full air, 60 s of
// silence must cost no more per block than the loud part (no denormal
// slowdown); "tailPerLoud" is the ratio of CPU time per block, tail / loud.

#include "PluginProcessor.h"

#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setParameter (TavrinMorvexProcessor& p, const char* id, float value)
{
    p.setParameterValue (id, value);
}

std::unique_ptr<TavrinMorvexProcessor> makeProcessor (const juce::AudioChannelSet& set, float feedbackPercent, float airPercent)
{
    auto p = std::make_unique<TavrinMorvexProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    p->setBusesLayout (buses);

    setParameter (*p, "mode", 0.0f);
    setParameter (*p, "dryWet", 50.0f);
    setParameter (*p, "airAmount", airPercent);
    setParameter (*p, "lowCut", 120.0f);
    setParameter (*p, "highCut", 8000.0f);
    setParameter (*p, "lfeBypass", 0.0f);   // the LFE echoes too: all channels active
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        setParameter (*p, tnmx::channelParamId (c, tnmx::chActive), 1.0f);
        setParameter (*p, tnmx::channelParamId (c, tnmx::chGain), -3.0f);
        setParameter (*p, tnmx::channelParamId (c, tnmx::chFeedback), feedbackPercent);
        setParameter (*p, tnmx::channelParamId (c, tnmx::chTime), 200.0f + 37.0f * (float) c);
    }

    p->setRateAndBufferSizeDetails (kRate, kBlock);
    p->prepareToPlay (kRate, kBlock);
    return p;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

void channelsMode (benchmark::State& state, juce::AudioChannelSet (*makeSet)())
{
    const auto set = makeSet();
    auto processor = makeProcessor (set, 35.0f, 40.0f);
    juce::AudioBuffer<float> buffer (set.size(), kBlock);
    juce::MidiBuffer midi;
    juce::Random random (7);
    fillNoise (buffer, random, 0.5f);
    const juce::AudioBuffer<float> source (buffer);

    // Fill the lines first so the measured blocks echo at full density.
    for (int i = 0; i < 200; ++i)
        processor->processBlock (buffer, midi);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    state.counters["realtime"] = benchmark::Counter ((double) kBlock / kRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One iteration = 1 s loud + 60 s silent tail, timed separately per part.
void silentTail (benchmark::State& state)
{
    const auto set = juce::AudioChannelSet::create7point1point4();
    juce::AudioBuffer<float> buffer (set.size(), kBlock);
    juce::MidiBuffer midi;
    juce::Random random (11);
    const int loudBlocks = (int) (kRate / kBlock);
    const int tailBlocks = (int) (60.0 * kRate / kBlock);
    double loudSeconds = 0.0, tailSeconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = makeProcessor (set, 95.0f, 100.0f);
        state.ResumeTiming();

        const double t0 = cpuSeconds();
        for (int b = 0; b < loudBlocks; ++b)
        {
            fillNoise (buffer, random, 1.0f);
            processor->processBlock (buffer, midi);
        }
        const double t1 = cpuSeconds();
        for (int b = 0; b < tailBlocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
        const double t2 = cpuSeconds();

        // The loud part also pays for making noise; take it out for a fair ratio.
        const double t3 = cpuSeconds();
        for (int b = 0; b < loudBlocks; ++b)
            fillNoise (buffer, random, 1.0f);
        const double noiseSeconds = cpuSeconds() - t3;

        loudSeconds = (t1 - t0 - noiseSeconds) / loudBlocks;
        tailSeconds = (t2 - t1) / tailBlocks;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    state.counters["tailPerLoud"] = tailSeconds / loudSeconds;
    state.counters["loudBlockUs"] = 1.0e6 * loudSeconds;
    state.counters["tailBlockUs"] = 1.0e6 * tailSeconds;
}

} // namespace

BENCHMARK_CAPTURE (channelsMode, stereo, &juce::AudioChannelSet::stereo)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK_CAPTURE (channelsMode, surround714, &juce::AudioChannelSet::create7point1point4)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK (silentTail)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

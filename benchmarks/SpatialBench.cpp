// TAPS (all sixteen taps on) and PARTICLES (a cloud of 100), both moving
// (Rotate CW) and with feedback, through the whole processor at 48 kHz in
// 512-sample blocks, stereo and 7.1.4.
//
// Each iteration also runs a floor kernel for the same block: per sample, for
// every voice one four-point cubic read of a float delay line at a delay fixed
// for the block, and for every voice and output channel one multiply-add into
// a double wet accumulator, nothing else. Both halves are timed in the same
// iteration, so "perFloor" (mode time / floor time) does not drift with the
// machine's load the way "realtime" does; it is the figure to compare.

#include "PluginProcessor.h"

#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

enum class Mode { taps = 1, particles = 2 };

std::unique_ptr<TavrinMorvexProcessor> makeProcessor (const juce::AudioChannelSet& set, Mode mode)
{
    auto p = std::make_unique<TavrinMorvexProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    p->setBusesLayout (buses);

    p->setParameterValue ("mode", (float) mode);
    p->setParameterValue ("dryWet", 50.0f);
    p->setParameterValue ("airAmount", 40.0f);
    p->setParameterValue ("motionType", 1.0f);   // Rotate CW
    p->setParameterValue ("motionSpeed", 0.2f);
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapOn), 1.0f);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapTime), 120.0f + 61.0f * (float) j);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapFeedback), 35.0f);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapAzimuth), -180.0f + 22.5f * (float) j);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapElevation), (float) (j % 3) * 25.0f);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapDistance), 30.0f);
    }
    p->setParameterValue ("particleCount", 100.0f);
    p->setParameterValue ("particleFeedback", 30.0f);
    p->setParameterValue ("particlePanDiv", 120.0f);

    p->setRateAndBufferSizeDetails (kRate, kBlock);
    p->prepareToPlay (kRate, kBlock);
    return p;
}

/** The floor: reads and multiply-adds only. */
struct FloorKernel
{
    int voices, channels;
    std::vector<std::vector<float>> lines;
    std::vector<double> delays;
    std::vector<std::vector<double>> gains;   // [voice][channel]
    std::vector<std::vector<double>> wet;     // [channel][sample]
    int mask = 0, writeIndex = 0;

    FloorKernel (int numVoices, int numChannels, int numLines)
        : voices (numVoices), channels (numChannels)
    {
        const int length = 262144;
        mask = length - 1;
        juce::Random random (5);
        lines.assign ((std::size_t) numLines, std::vector<float> ((std::size_t) length));
        for (auto& line : lines)
            for (auto& s : line)
                s = random.nextFloat() - 0.5f;
        for (int v = 0; v < voices; ++v)
            delays.push_back (4800.0 + 997.3 * v);
        gains.assign ((std::size_t) voices, std::vector<double> ((std::size_t) channels, 0.3));
        wet.assign ((std::size_t) channels, std::vector<double> ((std::size_t) kBlock, 0.0));
    }

    void run()
    {
        for (auto& w : wet)
            std::fill (w.begin(), w.end(), 0.0);
        for (int i = 0; i < kBlock; ++i)
        {
            const int w = (writeIndex + i) & mask;
            for (int v = 0; v < voices; ++v)
            {
                const float* x = lines[(std::size_t) v % lines.size()].data();
                double pos = (double) w - delays[(std::size_t) v];
                if (pos < 0.0)
                    pos += (double) (mask + 1);
                const int k = (int) pos;
                const double f = pos - k;
                const double xm1 = x[(k - 1) & mask], x0 = x[k & mask], x1 = x[(k + 1) & mask], x2 = x[(k + 2) & mask];
                const double c1 = 0.5 * (x1 - xm1);
                const double c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
                const double c3 = 0.5 * (x2 - xm1) + 1.5 * (x0 - x1);
                const double y = x0 + f * (c1 + f * (c2 + f * c3));
                const double* g = gains[(std::size_t) v].data();
                for (int c = 0; c < channels; ++c)
                    wet[(std::size_t) c][(std::size_t) i] += y * g[c];
            }
        }
        writeIndex = (writeIndex + kBlock) & mask;
    }
};

void spatialMode (benchmark::State& state, Mode mode, juce::AudioChannelSet (*makeSet)())
{
    const auto set = makeSet();
    auto processor = makeProcessor (set, mode);
    const int voices = mode == Mode::taps ? tnmx::kNumTaps : 100;
    FloorKernel floor (voices, set.size(), mode == Mode::taps ? tnmx::kNumTaps : 1);

    juce::AudioBuffer<float> buffer (set.size(), kBlock);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    const juce::AudioBuffer<float> source (buffer);

    for (int i = 0; i < 200; ++i)   // lines full, echoes at full density
        processor->processBlock (buffer, midi);

    double modeSeconds = 0.0, floorSeconds = 0.0;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        const double t0 = threadSeconds();
        processor->processBlock (buffer, midi);
        const double t1 = threadSeconds();
        floor.run();
        const double t2 = threadSeconds();
        modeSeconds += t1 - t0;
        floorSeconds += t2 - t1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        benchmark::DoNotOptimize (floor.wet[0][0]);
    }

    const double audioSeconds = (double) state.iterations() * kBlock / kRate;
    state.counters["realtime"] = audioSeconds / modeSeconds;
    state.counters["floorRealtime"] = audioSeconds / floorSeconds;
    state.counters["perFloor"] = modeSeconds / floorSeconds;
}

} // namespace

BENCHMARK_CAPTURE (spatialMode, tapsStereo, Mode::taps, &juce::AudioChannelSet::stereo)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK_CAPTURE (spatialMode, taps714, Mode::taps, &juce::AudioChannelSet::create7point1point4)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK_CAPTURE (spatialMode, particlesStereo, Mode::particles, &juce::AudioChannelSet::stereo)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK_CAPTURE (spatialMode, particles714, Mode::particles, &juce::AudioChannelSet::create7point1point4)
    ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

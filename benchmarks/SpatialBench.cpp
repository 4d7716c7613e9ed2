// Every mode with feedback through the whole processor at 48 kHz, stereo and
// 7.1.4: CHANNELS (every channel echoing, low cut 120 Hz and high cut 8 kHz),
// TAPS (all sixteen taps on) and PARTICLES (a cloud of 100), in 512-sample
// blocks unless the name says otherwise (Block16, Block64: a host at low
// latency), with their read heads
// - settled: every delay time standing still, sources rotating (Rotate CW);
// - moving: every channel time, tap time or "particleTime" changed every
//   block, so every head glides all the time;
// - crossfading: the same with "dopplerFree" on and a change every 25 ms, so
//   that a crossfade between two heads runs almost always;
// - random4Hz: "motionType" Random at 4 Hz (sources jumping about, delay
//   times still);
// - shortDelays: every delay under one 256-sample pass of the engine (2 to
//   5 ms), settled.
//
// The kernels are the widest the CPU has (AVX2 on this machine) unless
// TNMX_KERNELS=baseline is set: run the binary both ways to compare them.
//
// Each iteration also runs a floor kernel for the same block: the least
// arithmetic that the settled output needs. Per voice the still-head read as
// one four-tap filter over the block, and for every loudspeaker the voice
// reaches one multiply-add per sample, all in loops that vectorise. Both are
// timed in the same iteration, so "perFloor" (mode time / floor time) holds
// steady while the machine's load moves "realtime" around.

#include "PluginProcessor.h"

#include "engine/Kernels.h"
#include "engine/Panner3D.h"
#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

enum class Mode { channels = 0, taps = 1, particles = 2 };
enum class Heads { settled, moving, crossfading, random4Hz, shortDelays };

float channelTimeMs (int c, Heads heads) { return heads == Heads::shortDelays ? 2.0f + 0.25f * (float) c : 200.0f + 37.0f * (float) c; }
float tapTimeMs (int j, Heads heads) { return heads == Heads::shortDelays ? 2.0f + 0.2f * (float) j : 120.0f + 61.0f * (float) j; }
float tapAzimuth (int j) { return -180.0f + 22.5f * (float) j; }
float tapElevation (int j) { return (float) (j % 3) * 25.0f; }
float particleTimeMs (Heads heads) { return heads == Heads::shortDelays ? 3.5f : 400.0f; }

std::unique_ptr<TavrinMorvexProcessor> makeProcessor (const juce::AudioChannelSet& set, Mode mode, Heads heads, int block)
{
    auto p = std::make_unique<TavrinMorvexProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    p->setBusesLayout (buses);

    p->setParameterValue ("mode", (float) mode);
    p->setParameterValue ("dryWet", 50.0f);
    p->setParameterValue ("airAmount", 40.0f);
    p->setParameterValue ("motionType", heads == Heads::random4Hz ? 3.0f : 1.0f);   // Random, else Rotate CW
    p->setParameterValue ("motionSpeed", heads == Heads::random4Hz ? 4.0f : 0.2f);
    p->setParameterValue ("dopplerFree", heads == Heads::crossfading ? 1.0f : 0.0f);
    if (mode == Mode::channels)
    {
        p->setParameterValue ("lowCut", 120.0f);
        p->setParameterValue ("highCut", 8000.0f);
        p->setParameterValue ("lfeBypass", 0.0f);   // the LFE echoes too: all channels active
    }
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chActive), 1.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chGain), -3.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chFeedback), 35.0f);
        p->setParameterValue (tnmx::channelParamId (c, tnmx::chTime), channelTimeMs (c, heads));
    }
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapOn), 1.0f);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapTime), tapTimeMs (j, heads));
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapFeedback), 35.0f);
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapAzimuth), tapAzimuth (j));
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapElevation), tapElevation (j));
        p->setParameterValue (tnmx::tapParamId (j, tnmx::tapDistance), 30.0f);
    }
    p->setParameterValue ("particleCount", 100.0f);
    p->setParameterValue ("particleTime", particleTimeMs (heads));
    if (heads == Heads::shortDelays)
        p->setParameterValue ("particleTimeDiv", 30.0f);   // 2.45 to 4.55 ms
    p->setParameterValue ("particleFeedback", 30.0f);
    p->setParameterValue ("particlePanDiv", 120.0f);

    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);
    return p;
}

/** Moves the delay times before block `b`, as the scenario asks. */
void moveHeads (TavrinMorvexProcessor& p, Mode mode, Heads heads, int block, int b)
{
    if (heads != Heads::moving && heads != Heads::crossfading)
        return;

    // A new time every block, or every 25 ms of audio.
    const double blockSeconds = block / kRate;
    int step = b;
    if (heads == Heads::crossfading)
    {
        step = (int) std::floor (b * blockSeconds / 0.025);
        if (step == (int) std::floor ((b - 1) * blockSeconds / 0.025))
            return;
    }
    const float offsetMs = 30.0f * (float) std::sin (0.37 * step) + 3.0f * (float) (step % 2);

    if (mode == Mode::channels)
        for (int c = 0; c < tnmx::kNumChannels; ++c)
            p.setParameterValue (tnmx::channelParamId (c, tnmx::chTime), channelTimeMs (c, heads) + offsetMs);
    else if (mode == Mode::taps)
        for (int j = 0; j < tnmx::kNumTaps; ++j)
            p.setParameterValue (tnmx::tapParamId (j, tnmx::tapTime), tapTimeMs (j, heads) + offsetMs);
    else
        p.setParameterValue ("particleTime", particleTimeMs (heads) + offsetMs);
}

/** The floor: the still-head read and the loudspeaker multiply-adds, nothing else. */
struct FloorKernel
{
    struct Voice
    {
        int line;
        double delaySamples;
        std::vector<int> speakers;
        std::vector<double> gains;
    };

    std::vector<std::vector<float>> lines;
    std::vector<Voice> voices;
    std::vector<double> y;
    std::vector<std::vector<double>> wet;   // [channel][sample]
    // The lines are twice the longest delay, and the write position walks
    // through their second half, so that no read wraps.
    static constexpr int kLength = 524288, kFirstWrite = kLength / 2;
    int writeIndex = kFirstWrite;
    int block = 512;

    FloorKernel (const TavrinMorvexProcessor& p, Mode mode, Heads heads, int numChannels, int blockSize) : block (blockSize)
    {
        juce::Random random (5);
        const std::size_t numLines = mode == Mode::taps ? (std::size_t) tnmx::kNumTaps
                                     : mode == Mode::channels ? (std::size_t) numChannels : 1;
        lines.assign (numLines, std::vector<float> ((std::size_t) kLength));
        for (auto& line : lines)
            for (auto& s : line)
                s = random.nextFloat() - 0.5f;

        // The voices where the processor puts them, reaching the loudspeakers it reaches.
        tnmx::Panner3D panner;
        panner.prepare (p.getEngine().getBusChannels());
        const auto add = [&] (int line, double timeMs, double az, double el)
        {
            Voice v { line, timeMs * kRate / 1000.0 + 0.37, {}, {} };
            float gains[tnmx::kNumChannels] {};
            panner.computeGains (az, el, gains);
            for (int c = 0; c < numChannels; ++c)
                if (gains[c] != 0.0f)
                {
                    v.speakers.push_back (c);
                    v.gains.push_back (gains[c]);
                }
            voices.push_back (v);
        };
        if (mode == Mode::channels)
            for (int c = 0; c < numChannels; ++c)   // each channel on its own loudspeaker
                voices.push_back ({ c, channelTimeMs (c, heads) * kRate / 1000.0 + 0.37, { c }, { 0.7 } });
        else if (mode == Mode::taps)
            for (int j = 0; j < tnmx::kNumTaps; ++j)
                add (j, tapTimeMs (j, heads), tapAzimuth (j), tapElevation (j));
        else
        {
            const auto& field = p.getEngine().getParticleField();
            for (int k = 0; k < field.getCount(); ++k)
                add (0, field[k].timeMs, field[k].azimuthDeg, field[k].elevationDeg);
        }

        y.assign ((std::size_t) block, 0.0);
        wet.assign ((std::size_t) numChannels, std::vector<double> ((std::size_t) block, 0.0));
    }

    void run()
    {
        for (auto& w : wet)
            std::fill (w.begin(), w.end(), 0.0);
        for (const auto& v : voices)
        {
            const auto& line = lines[(std::size_t) v.line];
            const double pos = (double) writeIndex - v.delaySamples;
            const int first = (int) pos;
            const double f = pos - first, f2 = f * f, f3 = f2 * f;
            const double a = -0.5 * f + f2 - 0.5 * f3, b = 1.0 - 2.5 * f2 + 1.5 * f3;
            const double c = 0.5 * f + 2.0 * f2 - 1.5 * f3, d = -0.5 * f2 + 0.5 * f3;
            // Through the engine's kernels, so that the floor runs the same
            // build (baseline or AVX2) as the mode it is compared with.
            const auto& kernels = tnmx::kernels();
            kernels.stillRead (line.data() + first, a, b, c, d, block, y.data());
            for (std::size_t k = 0; k < v.speakers.size(); ++k)
                kernels.multiplyAdd (y.data(), v.gains[k], block, wet[(std::size_t) v.speakers[k]].data());
        }
        writeIndex += block;
        if (writeIndex + block + 4 >= kLength)
            writeIndex = kFirstWrite;
    }
};

void spatialMode (benchmark::State& state, Mode mode, Heads heads, juce::AudioChannelSet (*makeSet)(), int block)
{
    const auto set = makeSet();
    auto processor = makeProcessor (set, mode, heads, block);

    juce::AudioBuffer<float> buffer (set.size(), block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    const juce::AudioBuffer<float> source (buffer);

    int b = 0;
    for (; b < 200 * 512 / block; ++b)   // lines full, echoes at full density
    {
        moveHeads (*processor, mode, heads, block, b);
        processor->processBlock (buffer, midi);
    }
    FloorKernel floor (*processor, mode, heads, set.size(), block);

    double modeSeconds = 0.0, floorSeconds = 0.0;
    // Small host blocks are timed in runs of 512 samples, so that reading
    // the clock (a system call) weighs on them no more than on a 512-sample
    // block; the blocks of a run are copied from the source before it.
    const int blocksPerRun = std::max (1, 512 / block);
    std::vector<juce::AudioBuffer<float>> run ((std::size_t) blocksPerRun, buffer);
    for (auto _ : state)
    {
        for (auto& r : run)
            r.makeCopyOf (source, true);
        if (blocksPerRun == 1)
            moveHeads (*processor, mode, heads, block, b++);
        const double t0 = threadSeconds();
        for (auto& r : run)
        {
            if (blocksPerRun > 1)
                moveHeads (*processor, mode, heads, block, b++);
            processor->processBlock (r, midi);
        }
        const double t1 = threadSeconds();
        for (int k = 0; k < blocksPerRun; ++k)
            floor.run();
        const double t2 = threadSeconds();
        modeSeconds += t1 - t0;
        floorSeconds += t2 - t1;
        benchmark::DoNotOptimize (run[0].getReadPointer (0)[0]);
        benchmark::DoNotOptimize (floor.wet[0][0]);
    }

    const double audioSeconds = (double) state.iterations() * blocksPerRun * block / kRate;
    state.counters["realtime"] = audioSeconds / modeSeconds;
    state.counters["floorRealtime"] = audioSeconds / floorSeconds;
    state.counters["perFloor"] = modeSeconds / floorSeconds;
}

} // namespace

#define TNMX_SPATIAL_BENCH(name, mode, heads, set, block) \
    BENCHMARK_CAPTURE (spatialMode, name, mode, heads, set, block) \
        ->Repetitions (7)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

using juce::AudioChannelSet;
TNMX_SPATIAL_BENCH (channels714, Mode::channels, Heads::settled, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (channels714Moving, Mode::channels, Heads::moving, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (channels714Crossfading, Mode::channels, Heads::crossfading, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (channels714ShortDelays, Mode::channels, Heads::shortDelays, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (channels714Block64, Mode::channels, Heads::settled, &AudioChannelSet::create7point1point4, 64)
TNMX_SPATIAL_BENCH (channels714Block16, Mode::channels, Heads::settled, &AudioChannelSet::create7point1point4, 16)
TNMX_SPATIAL_BENCH (tapsStereo, Mode::taps, Heads::settled, &AudioChannelSet::stereo, 512)
TNMX_SPATIAL_BENCH (taps714, Mode::taps, Heads::settled, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (taps714Moving, Mode::taps, Heads::moving, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (taps714Crossfading, Mode::taps, Heads::crossfading, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (taps714Random4Hz, Mode::taps, Heads::random4Hz, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (taps714ShortDelays, Mode::taps, Heads::shortDelays, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (taps714Block64, Mode::taps, Heads::settled, &AudioChannelSet::create7point1point4, 64)
TNMX_SPATIAL_BENCH (taps714Block16, Mode::taps, Heads::settled, &AudioChannelSet::create7point1point4, 16)
TNMX_SPATIAL_BENCH (particlesStereo, Mode::particles, Heads::settled, &AudioChannelSet::stereo, 512)
TNMX_SPATIAL_BENCH (particles714, Mode::particles, Heads::settled, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (particles714Moving, Mode::particles, Heads::moving, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (particles714Crossfading, Mode::particles, Heads::crossfading, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (particles714Random4Hz, Mode::particles, Heads::random4Hz, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (particles714ShortDelays, Mode::particles, Heads::shortDelays, &AudioChannelSet::create7point1point4, 512)
TNMX_SPATIAL_BENCH (particles714Block64, Mode::particles, Heads::settled, &AudioChannelSet::create7point1point4, 64)
TNMX_SPATIAL_BENCH (particles714Block16, Mode::particles, Heads::settled, &AudioChannelSet::create7point1point4, 16)

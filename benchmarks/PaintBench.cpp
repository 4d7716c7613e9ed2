// What the editor costs to draw, on a 7.1.4 bus with audio running (every
// channel echoing, six taps or 100 particles rotating, meters moving).
//
// fullPaint: the whole window (brand panel, widgets, page painting, orbit
// view, meters) into an image of the window's size, for each page, compact
// and detail.
//
// tick: one frame of the 33 ms view timer as it runs while audio plays: the
// view refresh, then the repaint it asks for (when the page key holds, only
// the meters and, in detail mode, the orbit view). The audio of the
// frame is processed outside the timing.
//
// echoes: the detail pages with the echogram in the orbit view's place (its
// echoes worked out again, as the editor does, whenever the rotating voices
// have moved on: every EchogramView::kMovingMs).
//
// echogramWorking: one working of the echogram's echoes (tnmx::predictEchoes)
// for the densest factory cloud, "Distant Rain" (96 particles with 45 %
// feedback) on 7.1.4, with the budget of moving voices (0) and the full one
// (1); "coreAt30fps%" there is the share of a core when it is worked out
// every EchogramView::kMovingMs.
//
// Counters: "msPerFrame" is CPU milliseconds per frame (this thread's CPU
// time), "coreAt30fps%" the share of one core at 30 frames per second.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

#include "engine/EchoPrediction.h"
#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kFrameSamples = 1600;   // 33 ms of audio

struct LiveEditor
{
    std::unique_ptr<TavrinMorvexProcessor> processor = std::make_unique<TavrinMorvexProcessor>();
    std::unique_ptr<TavrinMorvexEditor> editor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 3 };

    LiveEditor (int page, bool detail, bool echoes = false)
    {
        const auto set = juce::AudioChannelSet::create7point1point4();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set);
        buses.outputBuses.add (set);
        processor->setBusesLayout (buses);

        processor->setParameterValue ("dryWet", 50.0f);
        processor->setParameterValue ("motionType", 1.0f);
        processor->setParameterValue ("motionSpeed", 0.25f);
        processor->setParameterValue ("particleCount", 100.0f);
        for (int t = 0; t < tnmx::kNumTaps; ++t)
        {
            processor->setParameterValue (tnmx::tapParamId (t, tnmx::tapOn), t < 6 ? 1.0f : 0.0f);
            processor->setParameterValue (tnmx::tapParamId (t, tnmx::tapFeedback), 60.0f);
        }

        processor->setRateAndBufferSizeDetails (kRate, kFrameSamples);
        processor->prepareToPlay (kRate, kFrameSamples);
        buffer.setSize (set.size(), kFrameSamples);

        editor.reset (dynamic_cast<TavrinMorvexEditor*> (processor->createEditorIfNeeded()));
        editor->stopTimer();
        // Frames 33 ms apart, whatever they cost here.
        editor->echogramClockMs = [this] { return clockMs; };
        editor->setExpanded (detail);
        editor->showEchoes (echoes);
        editor->choosePage (page);
        for (int i = 0; i < 30; ++i)
        {
            frame();
            editor->timerCallback();
        }
    }

    ~LiveEditor()
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    double clockMs = 0.0;

    /** One frame of audio: a noise burst on every channel, then silence. */
    void frame()
    {
        clockMs += 1000.0 * kFrameSamples / kRate;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, i < 400 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);
        processor->processBlock (buffer, midi);
    }
};

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void setCounters (benchmark::State& state, double cpu)
{
    const double perFrame = cpu / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msPerFrame"] = 1.0e3 * perFrame;
    state.counters["coreAt30fps%"] = 100.0 * 30.0 * perFrame;
}

void fullPaint (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0), state.range (1) != 0, state.range (2) != 0);
    auto& e = *live.editor;
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);

    const double t0 = cpuSeconds();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    const double cpu = cpuSeconds() - t0;
    benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    setCounters (state, cpu);
}

void tick (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0), state.range (1) != 0, state.range (2) != 0);
    auto& e = *live.editor;
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    int fullRepaints = 0;
    double cpu = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        live.frame();
        state.ResumeTiming();

        const double t0 = cpuSeconds();
        e.timerCallback();

        // What the refresh asked to be repainted, painted as the window would.
        const auto& dirty = e.lastFrameRepaint;
        if (dirty.getBounds() == e.getLocalBounds())
            ++fullRepaints;

        if (! dirty.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            e.paintEntireComponent (g, true);
        }
        cpu += cpuSeconds() - t0;
    }
    benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    setCounters (state, cpu);
    state.counters["fullRepaints"] = fullRepaints;
}

void echogramWorking (benchmark::State& state)
{
    TavrinMorvexProcessor processor;
    processor.applyFactoryPreset (5);
    const auto params = processor.readParameters();
    const auto bus = tnmx::busChannelsForLayout (tnmx::Layout::Surround714);
    const double work = state.range (0) != 0 ? tnmx::kFullCloudWork : EchogramView::kMovingCloudWork;
    std::size_t echoes = 0;

    const double t0 = cpuSeconds();
    for (auto _ : state)
        echoes += tnmx::predictEchoes (params, bus, kRate, nullptr, work).echoes.size();
    const double perWorking = (cpuSeconds() - t0) / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    benchmark::DoNotOptimize (echoes);
    state.counters["msPerWorking"] = 1.0e3 * perWorking;
    state.counters["coreAt30fps%"] = 100.0 * perWorking / (EchogramView::kMovingMs / 1000.0);
}

void pages (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "page", "detail", "echoes" });
    for (int detail : { 0, 1 })
        for (int page : { 0, 1, 2 })
            b->Args ({ page, detail, 0 });
    for (int page : { 0, 1, 2 })
        b->Args ({ page, 1, 1 });
}

} // namespace

BENCHMARK (fullPaint)->Apply (pages)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond)->MinTime (0.3);
BENCHMARK (echogramWorking)->ArgName ("fullWork")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (0.3);
BENCHMARK (tick)->Apply (pages)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond)->MinTime (0.3);

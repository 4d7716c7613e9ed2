// morvex-host-races: one processor driven at once by the three threads a host
// runs, for a ThreadSanitizer build (cmake/ThreadSanitizer.cmake):
//   - the audio thread processes 7.1.4 blocks without pause, with a play head
//     that reports a tempo;
//   - a host thread automates random parameters (one gesture each), reads
//     their texts and the tail, saves the state and restores saved states, as
//     a host's automation and its session saving do from a thread of their own;
//   - the message thread (this one) runs the message loop, so the processor's
//     66 ms timer (preset tracking, link-all, the tail), the parameter tree's
//     timer and the editor's view timer tick, and between turns it selects and
//     copies A/B slots, chooses factory presets, switches link-all and moves
//     channel 1, ticks the processor's timer itself, and opens and closes the
//     editor (headless), clicking its A/B and page buttons while it is open;
//   - a loader thread builds processors of its own, runs and restores them
//     and tears them down again, as plug-in wrappers do on the host's thread
//     while the message thread runs the timers of every instance.
// A data race anywhere, in our code or the framework's, is reported by the
// sanitizer (which then makes the exit status non-zero); a JUCE assertion or a
// non-finite output sample fails the run here.
//
//   morvex-host-races [SECONDS]     default 20 (scripts/races.sh runs it)

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/AssertionCounter.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
using tnmx::test::AssertionCounter;
using tnmx::test::runMessageLoopFor;

/** A host transport playing at 120 BPM. */
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
};

struct Counts
{
    std::atomic<long> blocks { 0 }, nonFinite { 0 }, automation { 0 }, saves { 0 }, restores { 0 };
    std::atomic<long> lifetimes { 0 };
    long slotActions = 0, presetChoices = 0, timerTicks = 0, editorCycles = 0;
};


void runAudio (TavrinMorvexProcessor& processor, const std::atomic<bool>& running, Counts& counts)
{
    juce::AudioBuffer<float> buffer (12, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);
    while (running.load())
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    ++counts.nonFinite;
        ++counts.blocks;
    }
}

void runHost (TavrinMorvexProcessor& processor, const std::atomic<bool>& running, Counts& counts)
{
    juce::Random random (11);
    const auto& parameters = processor.getParameters();
    juce::MemoryBlock saved[4];
    processor.getStateInformation (saved[0]);
    for (auto& s : saved)
        s = saved[0];

    while (running.load())
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        // Keep the bus audible most of the time: bypass on stops all the work.
        const bool isBypass = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID() == "bypass";
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (isBypass && random.nextInt (4) != 0 ? 0.0f : random.nextFloat());
        parameter->endChangeGesture();
        ++counts.automation;

        // What a host shows and asks for between moves.
        juce::ignoreUnused (parameter->getText (parameter->getValue(), 32), processor.getTailLengthSeconds());

        const int action = random.nextInt (100);
        if (action < 10)
        {
            processor.getStateInformation (saved[random.nextInt (4)]);
            ++counts.saves;
        }
        else if (action < 20)
        {
            const auto& state = saved[random.nextInt (4)];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++counts.restores;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (400)));
    }
}

void runLoader (const juce::MemoryBlock& state, const std::atomic<bool>& running, Counts& counts)
{
    juce::Random random (17);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    while (running.load())
    {
        auto processor = std::make_unique<TavrinMorvexProcessor>();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        for (int b = 0; b < 4; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (b % 2, i, 0.25f * (random.nextFloat() - 0.5f));
            processor->processBlock (buffer, midi);
        }
        processor->releaseResources();
        // Alive across a few ticks of its timers now and then.
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (120)));
        processor.reset();
        ++counts.lifetimes;
    }
}

/** Message-thread work between turns of the loop; `editor` is open or null. */
void messageThreadAction (TavrinMorvexProcessor& processor, TavrinMorvexEditor* editor, juce::Random& random, Counts& counts)
{
    switch (random.nextInt (8))
    {
        case 0:
            if (editor != nullptr)
                (random.nextBool() ? editor->topBar.aButton : editor->topBar.bButton).onClick();
            else
                processor.selectABSlot (random.nextInt (2));
            ++counts.slotActions;
            break;
        case 1:
            if (editor != nullptr)
                editor->topBar.copyButton.onClick();
            else
                processor.copyABSlot();
            ++counts.slotActions;
            break;
        case 2:
            // A choice on the message thread posts the update that applies it.
            processor.setParameterValue ("preset", (float) random.nextInt (tnmx::kNumFactoryPresets));
            ++counts.presetChoices;
            break;
        case 3:
            processor.setParameterValue ("linkAll", random.nextBool() ? 1.0f : 0.0f);
            processor.setParameterValue ("ch1Time", 1.0f + 2000.0f * random.nextFloat());
            break;
        case 4:
            processor.timerCallback();
            ++counts.timerTicks;
            break;
        case 5:
            if (editor != nullptr)
                editor->choosePage (random.nextInt (3));
            break;
        case 6:
            if (editor != nullptr)
                editor->setExpanded (random.nextBool());
            break;
        default:
            if (editor != nullptr)
            {
                editor->refreshView();
                if (random.nextInt (4) == 0)
                    editor->createComponentSnapshot (editor->getLocalBounds()); // paints every part of the page
            }
            break;
    }
}

} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jmax (1.0, juce::String (argv[1]).getDoubleValue()) : 20.0;

    juce::ScopedJuceInitialiser_GUI juce;
    AssertionCounter logger;
    juce::Logger::setCurrentLogger (&logger);

    Counts counts;
    {
        PlayingHead playHead;
        TavrinMorvexProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::create7point1point4());
        buses.outputBuses.add (juce::AudioChannelSet::create7point1point4());
        processor.setBusesLayout (buses);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        std::atomic<bool> running { true };
        std::thread audio ([&] { runAudio (processor, running, counts); });
        std::thread host ([&] { runHost (processor, running, counts); });
        juce::MemoryBlock loaderState;
        processor.getStateInformation (loaderState);
        std::atomic<bool> loaderDone { false };
        std::thread loader ([&]
                            {
                                runLoader (loaderState, running, counts);
                                loaderDone = true;
                            });

        juce::Random random (5);
        std::unique_ptr<TavrinMorvexEditor> editor;
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            runMessageLoopFor (random.nextInt (20));
            messageThreadAction (processor, editor.get(), random, counts);

            if (random.nextInt (25) == 0)
            {
                if (editor == nullptr)
                {
                    editor.reset (dynamic_cast<TavrinMorvexEditor*> (processor.createEditorIfNeeded()));
                    if (editor == nullptr)
                    {
                        std::fprintf (stderr, "no editor\n");
                        return 1;
                    }
                }
                else
                {
                    processor.editorBeingDeleted (editor.get());
                    editor.reset();
                    ++counts.editorCycles;
                }
            }
        }

        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
            ++counts.editorCycles;
        }
        running.store (false);
        host.join();
        audio.join();
        // The loader's last teardown waits for the loop to come round.
        while (! loaderDone.load())
            runMessageLoopFor (5);
        loader.join();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    juce::Logger::setCurrentLogger (nullptr);
    std::printf ("%.0f s: %ld audio blocks (%ld non-finite samples); host: %ld parameter moves, %ld saves, %ld restores; "
                 "message thread: %ld A/B selects and copies, %ld preset choices, %ld extra timer ticks, %ld editor "
                 "open/close cycles; loader: %ld processors built and torn down; %d assertions\n",
                 seconds, counts.blocks.load(), counts.nonFinite.load(), counts.automation.load(), counts.saves.load(),
                 counts.restores.load(), counts.slotActions, counts.presetChoices, counts.timerTicks, counts.editorCycles,
                 counts.lifetimes.load(), logger.failures.load());
    return logger.failures.load() == 0 && counts.nonFinite.load() == 0 && counts.blocks.load() > 0
                   && counts.lifetimes.load() > 0
               ? 0
               : 1;
}

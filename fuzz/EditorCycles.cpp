// morvex-editor-cycles: opens and closes the editor on one processor while
// another thread runs audio blocks through it, as a host does when its user
// opens and closes the plug-in window during playback, and runs the message
// loop after each close as a host's would (the messages a closed editor left
// are delivered or dropped there, not piled up); then moves every parameter
// with no editor open, and last sends every parameter a value that is no
// number, then an infinite one, from a host's audio thread while an editor is
// open, painting every page after each.
// Built in the sanitizer build (cmake/Fuzzing.cmake instruments everything
// with AddressSanitizer and UndefinedBehaviorSanitizer), where any invalid
// access, leak or JUCE assertion makes it fail, and so does memory that grows
// with the cycles: the heap in use after the last cycle may exceed what it was
// after the first tenth by no more than kMaxGrowthPerCycle for each cycle
// between (a cycle whose messages piled up grew it by about 86 KB).
// Exit status 0 on success.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/AssertionCounter.h"
#include "support/HostAutomation.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TNMX_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TNMX_ASAN)
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

using tnmx::test::AssertionCounter;

namespace
{
constexpr long kMaxGrowthPerCycle = 1024; // bytes

/** Bytes of heap in use (under AddressSanitizer, without what it keeps in
    quarantine after a free). */
long heapInUse()
{
   #if defined(__SANITIZE_ADDRESS__) || defined(TNMX_ASAN)
    return (long) __sanitizer_get_current_allocated_bytes();
   #else
    return (long) mallinfo2().uordblks;
   #endif
}

/** Every message waiting in the queue, delivered now. */
void runMessageLoop()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace

int main (int argc, char** argv)
{
    const int cycles = argc > 1 ? juce::jmax (10, juce::String (argv[1]).getIntValue()) : 100;

    juce::ScopedJuceInitialiser_GUI juce;
    AssertionCounter logger;
    juce::Logger::setCurrentLogger (&logger);

    long blocks = 0, heapAtFirstTenth = 0, heapAtEnd = 0;
    {
        TavrinMorvexProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::create7point1point4());
        buses.outputBuses.add (juce::AudioChannelSet::create7point1point4());
        processor.setBusesLayout (buses);
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        std::atomic<bool> running { true };
        std::thread audio ([&]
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
                ++blocks;
            }
        });

        for (int i = 0; i < cycles; ++i)
        {
            std::unique_ptr<TavrinMorvexEditor> editor (dynamic_cast<TavrinMorvexEditor*> (processor.createEditorIfNeeded()));
            if (editor == nullptr)
            {
                std::fprintf (stderr, "no editor\n");
                return 1;
            }

            editor->setExpanded (i % 2 == 1);
            editor->choosePage (i % 3);
            editor->refreshView();
            editor->showHint ("dryWet");
            if (i % 100 == 0)
                editor->createComponentSnapshot (editor->getLocalBounds()); // paints every part of the page

            processor.editorBeingDeleted (editor.get());
            editor.reset();
            runMessageLoop();

            if (i == cycles / 10)
                heapAtFirstTenth = heapInUse();
        }
        heapAtEnd = heapInUse();

        // Every parameter moves once the editors are gone: a binding or
        // listener an editor left behind would be reached through its freed
        // memory here (the bindings answer at once on the message thread).
        for (auto* parameter : processor.getParameters())
        {
            const float value = parameter->getValue();
            for (const float v : { 0.0f, 1.0f, value })
                parameter->setValueNotifyingHost (v);
        }

        running.store (false);
        audio.join();

        // Values no host should send, with an editor open: every page in
        // both sizes is painted with them (the framework's rectangle code
        // overflowed on a knob position that was no number). The assertions
        // the framework's range code raises as a parameter takes such a value
        // in are its own, and not counted.
        {
            std::unique_ptr<TavrinMorvexEditor> editor (dynamic_cast<TavrinMorvexEditor*> (processor.createEditorIfNeeded()));
            for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity() })
            {
                for (auto* parameter : processor.getParameters())
                    tnmx::test::hostSends (*parameter, bad, tnmx::test::HostThread::audio);
                for (int i = 0; i < 6; ++i)
                {
                    editor->setExpanded (i >= 3);
                    editor->choosePage (i % 3);
                    editor->refreshView();
                    editor->createComponentSnapshot (editor->getLocalBounds());
                }
            }
            processor.editorBeingDeleted (editor.get());
        }
        processor.releaseResources();
    }

    juce::Logger::setCurrentLogger (nullptr);
    const long cyclesMeasured = cycles - 1 - cycles / 10;
    const double growthPerCycle = (double) (heapAtEnd - heapAtFirstTenth) / (double) cyclesMeasured;
    const bool flat = growthPerCycle <= (double) kMaxGrowthPerCycle;
    std::printf ("%d editor cycles with %ld audio blocks running: %d assertions; heap in use %+.0f bytes a cycle over the last %ld (%.1f MB at the end)%s\n",
                 cycles, blocks, logger.failures.load(), growthPerCycle, cyclesMeasured, (double) heapAtEnd / 1.0e6,
                 flat ? "" : ": it grows");
    return logger.failures.load() == 0 && flat ? 0 : 1;
}

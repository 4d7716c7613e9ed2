// libFuzzer target: arbitrary bytes handed to the processor as a saved state,
// end to end.
//
// Two processors live for the whole run. Before every input the first one is
// put back into the same state that is not the default one (edits in both A/B
// slots, B active, the detail flag on; restored from a state saved and read once, its
// engine prepared again, nothing left waiting in the message queue, its timer
// stopped so that only the calls below run it), and a check makes sure it is
// exactly that state, so that a failure reproduces from its input alone. It
// runs at 8 kHz, a rate hosts offer: preparing clears 29 delay lines sized
// for 5.1 s at the rate, which at 48 kHz would take half the time. Then
// it is given the bytes; then its update and timer paths run and one audio
// block is processed; then the state is saved and restored into the second
// processor, which a restore overwrites entirely. Any crash, sanitizer report
// or broken rule below aborts:
//   - a rejected block leaves every parameter, slot and flag exactly as it
//     was (what is adopted at all is the reader's fuzzer's concern);
//   - whatever was adopted, every parameter and slot value is a finite
//     normalised value (0..1) and the audio block stays finite;
//   - saving and restoring that state gives the same instance again.
// StateReaderFuzzer.cpp fuzzes the reader alone, much faster.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "StateFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace juce
{
// The message loop's single step (JUCE's own, not in its headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace tnmx_fuzz;

constexpr double kSampleRate = 8000.0; // see above
constexpr int kBlockSize = 64;

/** Everything a restore may change. */
struct Observed
{
    std::vector<float> values;
    tnui::ABState ab;
    bool uiExpanded;

    explicit Observed (TavrinMorvexProcessor& p) : ab (p.getABState()), uiExpanded (p.isUiExpanded())
    {
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
    }

    bool identical (const Observed& o) const
    {
        return values == o.values && ab.slots == o.ab.slots && ab.slotValid == o.ab.slotValid
               && ab.activeSlot == o.ab.activeSlot && uiExpanded == o.uiExpanded;
    }

    /** Equal up to the rounding of a real value written out and read back. */
    bool equivalent (const Observed& o) const
    {
        const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-5f; };
        if (values.size() != o.values.size() || ab.slotValid != o.ab.slotValid || ab.activeSlot != o.ab.activeSlot
            || uiExpanded != o.uiExpanded)
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (! near (values[i], o.values[i]))
                return false;
        for (size_t s = 0; s < 2; ++s)
        {
            if (ab.slots[s].size() != o.ab.slots[s].size())
                return false;
            for (size_t i = 0; i < ab.slots[s].size(); ++i)
                if (ab.slots[s][i].first != o.ab.slots[s][i].first || ! near (ab.slots[s][i].second, o.ab.slots[s][i].second))
                    return false;
        }
        return true;
    }

    bool allFiniteAndNormalised() const
    {
        for (auto v : values)
            if (! isNormalised (v))
                return false;
        for (const auto& slot : ab.slots)
            for (const auto& pair : slot)
                if (! isNormalised (pair.second))
                    return false;
        return true;
    }
};

void set (TavrinMorvexProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** The processors every input reuses and the state each input starts from. */
struct Rig
{
    Rig()
    {
        for (auto* p : { &processor, &copy })
            p->stopTimer();

        processor.prepareToPlay (kSampleRate, kBlockSize);
        set (processor, "dryWet", 62.5f);
        set (processor, "tap7Azimuth", -120.0f);
        processor.selectABSlot (1);
        set (processor, "roomSize", 25.0f);
        set (processor, "linkAll", 1.0f);
        set (processor, "preset", 3.0f);
        processor.handleUpdateNowIfNeeded();
        processor.setUiExpanded (true);
        processor.getStateInformation (lived);
        std::vector<float> current;
        for (auto* parameter : livedFormat.getParameters())
            current.push_back (parameter->convertFrom0to1 (parameter->getValue()));
        livedState = livedFormat.read (lived.getData(), (int) lived.getSize(), current);
        require (livedState.has_value(), "the lived state is read");

        reset();
        start = std::make_unique<Observed> (processor);
    }

    /** Back to the lived state: what the last input left waiting is delivered
        first, then the state is restored and the engine prepared afresh. */
    void reset()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        auto state = *livedState; // read once; the parameter tree takes a copy of its tree over
        state.tree = state.tree.createCopy();
        processor.adoptState (std::move (state));
        processor.prepareToPlay (kSampleRate, kBlockSize);
    }

    TavrinMorvexProcessor processor, copy;
    const StateFormat livedFormat { processor.getParameters() };
    juce::MemoryBlock lived;
    std::optional<AdoptedState> livedState;
    std::unique_ptr<Observed> start;
    bool changed = false;
};

Rig* rig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startJuce();
    rig = new Rig(); // kept to the end: libFuzzer leaves through exit()
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = rig->processor;
    if (rig->changed)
    {
        rig->reset();
        rig->changed = false;
    }
    require (Observed (processor).identical (*rig->start), "every input starts from the same instance");

    const bool adopted = processor.adoptState (data, (int) size);
    if (! adopted)
    {
        require (Observed (processor).identical (*rig->start), "a rejected block changes nothing");
        return 0;
    }
    rig->changed = true;
    require (Observed (processor).allFiniteAndNormalised(), "every value is finite and normalised");

    // The restored update and timer paths, then one block of audio.
    processor.handleUpdateNowIfNeeded();
    processor.timerCallback();
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require (std::isfinite (buffer.getSample (c, i)), "the output is finite");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const Observed afterSave (processor);

    require (rig->copy.adoptState (saved.getData(), (int) saved.getSize()), "a saved state is adopted");
    require (Observed (rig->copy).equivalent (afterSave), "save and restore give the same instance");
    return 0;
}

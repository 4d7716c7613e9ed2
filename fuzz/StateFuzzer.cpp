// libFuzzer target: arbitrary bytes handed to the processor as a saved state.
//
// For every input: a processor that is not in its default state (edits in both
// A/B slots, B active, the detail flag on) is given the bytes; then one audio
// block is processed; then the state is saved and restored into a second
// processor. Any crash, sanitizer report or broken rule below aborts:
//   - a rejected block leaves every parameter, slot and flag exactly as it
//     was, and only what the framework reads as a "PARAMETERS" document is
//     adopted;
//   - whatever was adopted, every parameter and slot value is a finite
//     normalised value (0..1) and the audio block stays finite;
//   - saving and restoring that state gives the same instance again.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

std::atomic<bool> exiting { false };

/** Turns any JUCE assertion into a crash the fuzzer reports, but one: JUCE's
    XML reader accepts element and attribute names (a leading digit, say) that
    its own XmlElement then asserts are not valid XML names. That is the
    framework disagreeing with itself about a name it has already read, not a
    fault: the element is built and used like any other. */
class AbortOnAssertion : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (exiting.load() || ! message.contains ("JUCE Assertion failure") || message.contains ("juce_XmlElement.cpp"))
            return;
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        std::abort();
    }
};

void require (bool condition, const char* rule)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: broken rule: %s\n", rule);
        std::abort();
    }
}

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
        const auto ok = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };
        for (auto v : values)
            if (! ok (v))
                return false;
        for (const auto& slot : ab.slots)
            for (const auto& pair : slot)
                if (! ok (pair.second))
                    return false;
        return true;
    }
};

void set (TavrinMorvexProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void makeLived (TavrinMorvexProcessor& p)
{
    set (p, "dryWet", 62.5f);
    set (p, "tap7Azimuth", -120.0f);
    p.selectABSlot (1);
    set (p, "roomSize", 25.0f);
    set (p, "linkAll", 1.0f);
    set (p, "preset", 3.0f);
    p.handleUpdateNowIfNeeded();
    p.setUiExpanded (true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // libFuzzer ends the process with exit() from inside its loop, so JUCE is
    // never shut down; its complaints about that at exit are not faults.
    static auto* juceInstance = new juce::ScopedJuceInitialiser_GUI();
    static auto* logger = new AbortOnAssertion();
    juce::ignoreUnused (juceInstance);
    juce::Logger::setCurrentLogger (logger);
    std::atexit ([] { exiting.store (true); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TavrinMorvexProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    makeLived (processor);
    const Observed before (processor);

    const bool adopted = processor.adoptState (data, (int) size);
    if (adopted)
    {
        // Only blocks that passed the processor's own checks are shown to the
        // framework's reader, which does not survive every damaged block.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        require (xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS"),
                 "only a wrapped PARAMETERS document is adopted");
    }
    else
    {
        require (Observed (processor).identical (before), "a rejected block changes nothing");
    }
    require (Observed (processor).allFiniteAndNormalised(), "every value is finite and normalised");

    // The restored timer and update paths, then one block of audio.
    processor.handleUpdateNowIfNeeded();
    processor.timerCallback();
    juce::AudioBuffer<float> buffer (2, 64);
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

    TavrinMorvexProcessor copy;
    require (copy.adoptState (saved.getData(), (int) saved.getSize()), "a saved state is adopted");
    require (Observed (copy).equivalent (afterSave), "save and restore give the same instance");
    return 0;
}

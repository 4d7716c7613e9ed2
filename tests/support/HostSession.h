#pragma once

// Small helpers for driving the real processor the way a host and its message
// loop would, without waiting on timers: the tests run on the message thread,
// and the processor's timer and asynchronous update are invoked directly.

#include "PluginProcessor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tnmx::test
{

/** Records what the host would see: every parameter change and gesture, in order. */
struct HostRecorder : juce::AudioProcessorListener
{
    struct Change
    {
        std::string id;
        float normalised;
    };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        changes.push_back ({ idOf (*p, index), value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    static std::string idOf (juce::AudioProcessor& p, int index)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
        return ranged != nullptr ? ranged->getParameterID().toStdString() : std::string();
    }

    void clear()
    {
        changes.clear();
        gestureBegins = gestureEnds = 0;
    }

    juce::AudioProcessor& processor;
    std::vector<Change> changes;
    int gestureBegins = 0, gestureEnds = 0;
};

inline juce::RangedAudioParameter& parameter (TavrinMorvexProcessor& p, const juce::String& id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *parameter;
}

/** What one turn of the message loop does for the processor: the pending
    asynchronous update runs now. */
inline void runMessageLoop (TavrinMorvexProcessor& p) { p.handleUpdateNowIfNeeded(); }

/** One 66 ms timer tick. */
inline void tick (TavrinMorvexProcessor& p) { p.timerCallback(); }

/** A host choosing a preset, and the message loop delivering it. */
inline void choosePreset (TavrinMorvexProcessor& p, int index)
{
    setPlain (p, "preset", (float) index);
    runMessageLoop (p);
}

inline int presetIndex (TavrinMorvexProcessor& p) { return (int) p.rawValue ("preset"); }

/** Every parameter's normalised value in host order. */
inline std::vector<float> normalisedValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

inline juce::MemoryBlock saveState (TavrinMorvexProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> stateXml (TavrinMorvexProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline bool restore (TavrinMorvexProcessor& p, const juce::MemoryBlock& block)
{
    return p.adoptState (block.getData(), (int) block.getSize());
}

/** The PARAM element of `id` in a saved document. */
inline juce::XmlElement* paramElement (juce::XmlElement& xml, const juce::String& id)
{
    for (auto* e : xml.getChildWithTagNameIterator ("PARAM"))
        if (e->getStringAttribute ("id") == id)
            return e;
    return nullptr;
}

/** Every observable part of the state: values, slots, flags. */
struct Observed
{
    std::vector<float> values;
    std::array<tnui::ABState::Slot, 2> slots;
    std::array<bool, 2> valid {};
    int active = 0;
    bool uiExpanded = false;
    bool headphonePreview = false;

    explicit Observed (TavrinMorvexProcessor& p)
        : values (normalisedValues (p)), uiExpanded (p.isUiExpanded()), headphonePreview (p.isHeadphonePreviewOn())
    {
        const auto ab = p.getABState();
        slots = ab.slots;
        valid = ab.slotValid;
        active = ab.activeSlot;
    }

    bool operator== (const Observed& o) const
    {
        return values == o.values && slots == o.slots && valid == o.valid && active == o.active && uiExpanded == o.uiExpanded
            && headphonePreview == o.headphonePreview;
    }
};

} // namespace tnmx::test

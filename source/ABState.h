#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <utility>
#include <vector>

namespace tnui
{

/** The two comparison slots, A (0) and B (1). A slot is a list of (parameter id,
    normalised value 0..1) pairs in the processor's parameter order. Plain data
    with no lock of its own: the processor owns one instance and guards it
    (TavrinMorvexProcessor::selectABSlot, copyABSlot, the state calls). */
class ABState
{
public:
    using Slot = std::vector<std::pair<juce::String, float>>;

    /** Overwrites `slot` with the current normalised value of every ranged
        parameter of the processor that owns `state`, in its parameter order,
        skipping the ids in `excludedIds`. Message thread or under the owner's lock. */
    void capture (juce::AudioProcessorValueTreeState& state, Slot& slot) const;

    /** Makes A (`slot` <= 0) or B (`slot` > 0) active and applies it through the
        host-visible path (one gesture per changed parameter). Selecting the active
        slot does nothing at all; a never-filled slot starts from the current
        setting. Message thread. */
    void select (juce::AudioProcessorValueTreeState& state, int slot);

    /** Stores the current setting in the active slot and duplicates it into the
        other one. Changes no parameter and not the active slot. Message thread. */
    void copy (juce::AudioProcessorValueTreeState& state);

    juce::StringArray excludedIds;          ///< ids `capture` skips ("bypass")
    std::array<Slot, 2> slots;              ///< A, B
    std::array<bool, 2> slotValid { false, false };
    int activeSlot = 0;                     ///< 0 A, 1 B
};

} // namespace tnui

#pragma once

#include "ABState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** What a restore adopts from a saved state: everything the reader made of
    the bytes, ready to be applied to the processor. */
struct AdoptedState
{
    /** The "PARAMETERS" tree for the parameter tree to take over: the stored
        properties and elements without the A/B element and without text; a
        PARAM element whose value is not a finite number is dropped, and one
        with the parameter's current value takes its place when no other
        element sets that parameter. */
    juce::ValueTree tree;
    /** The normalised value (0..1) of every parameter of the reader's list, in
        its order: the stored one; the current one where only a value that is
        not a finite number was stored; the default where none is stored. */
    std::vector<float> values;

    bool hasSlots = false;                           ///< the document has an "AB" element
    int activeSlot = 0;                              ///< 0 A, 1 B (0 without an "AB" element)
    std::array<bool, 2> slotStored { false, false }; ///< a "SLOT" element for A, for B
    std::array<bool, 2> slotValid { false, false };  ///< the stored validity of A, B
    std::array<tnui::ABState::Slot, 2> slots;        ///< stored (id, normalised value) pairs, limited to 0..1
    bool uiExpanded = false;
    int uiZoomPercent = 100;                         ///< the editor's zoom; 100 when absent
    bool uiEchoes = false;                           ///< the editor shows the echogram; the orbit view when absent
    bool headphonePreview = false;                   ///< the headphone preview's switch; off when absent
    int program = -1;                                ///< the host's program as stored; -1 when absent
    int stateFormat = 1;                             ///< 1 for documents older than the format number
};

/** The processor's saved state: one "PARAMETERS" XML document (the parameter
    tree, an "AB" element with both slots, the headphone preview's switch,
    the detail flag and the format number) in the framework's binary wrapper. The reader takes any block of
    bytes, damaged or hostile, and either refuses it or says what a restore
    adopts; it changes nothing itself. Made once for a processor's parameter
    list, which must outlive it; read and write keep nothing between calls,
    so any thread may use them at once. */
class StateFormat
{
public:
    static constexpr int kCurrentFormat = 2;

    explicit StateFormat (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    /** Nothing when the block is not a wrapped "PARAMETERS" document (root name
        in any case) with an element naming a parameter of the list, or is one
        no saved state resembles (elements nested deeper than a state's three
        levels, thousands of different names), else what a restore adopts;
        linear in the size of the block. `currentPlainValues` holds the
        current plain value of every parameter of the list, in its order: a
        stored value that is not a finite number keeps it. `anotherPlugIns`,
        when given, tells whether a block was refused only for naming no
        parameter of the list (a state of another plug-in). */
    std::optional<AdoptedState> read (const void* data, int sizeInBytes, const std::vector<float>& currentPlainValues,
                                      bool* anotherPlugIns = nullptr) const;

    /** Writes `tree` (the parameter tree's state; an "AB" element in it is
        replaced), the slots of `ab`, the detail flag, the headphone preview's
        switch, the host's current program, the editor's zoom and its view
        switch (the echogram or the orbit view) as a saved state. */
    static void write (juce::ValueTree tree, const tnui::ABState& ab, bool uiExpanded, bool headphonePreview, int program,
                       juce::MemoryBlock& destData, int uiZoomPercent = 100, bool uiEchoes = false);

    /** Writes `tree` as a setting alone, a user preset's content: the
        parameters' elements and the format number, without the A/B slots and
        without any other attribute of the document (the program, the detail
        flag, the zoom, the view switch, the headphone preview's switch). */
    static void writeSetting (juce::ValueTree tree, juce::MemoryBlock& destData);

    /** The parameters of the list, in its order (the order of `values`). */
    const std::vector<juce::RangedAudioParameter*>& getParameters() const noexcept { return parameters; }

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    std::unordered_map<juce::String, size_t> indexOfId;
    std::vector<std::string> ownNames; ///< every name a save writes: the ids, the elements' and attributes' names
};

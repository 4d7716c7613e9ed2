// libFuzzer target: arbitrary bytes handed to the saved-state reader alone
// (StateFormat::read), with no processor touched per input, so it tries
// thousands of inputs a second. One processor is made at the start only for
// its parameter list and a set of current values that are not the defaults.
// Any crash, sanitizer report or broken rule below aborts:
//   - only what the framework reads as a "PARAMETERS" document is adopted;
//   - whatever is adopted holds one finite normalised value (0..1) for every
//     parameter, finite normalised slot values under distinct ids, and an
//     active slot of 0 or 1;
//   - what was adopted, written as a state and read again, gives the same
//     values, slots and flags (the writer is the one the processor saves
//     with).
// StateFuzzer.cpp runs the same bytes through the whole processor.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "StateFormat.h"

#include <cstdint>
#include <limits>
#include <set>
#include <unordered_map>

namespace
{
using namespace tnmx_fuzz;

struct Reader
{
    Reader()
    {
        processor.stopTimer();
        for (const char* id : { "dryWet", "tap7Azimuth", "roomSize", "ch1Time", "mode" })
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            parameter->setValueNotifyingHost (0.37f + 0.5f * parameter->getValue());
        }
        for (auto* parameter : format.getParameters())
        {
            current.push_back (parameter->convertFrom0to1 (parameter->getValue()));
            defaults.push_back (parameter->convertTo0to1 (parameter->convertFrom0to1 (parameter->getDefaultValue())));
        }
    }

    TavrinMorvexProcessor processor;
    const StateFormat format { processor.getParameters() };
    std::vector<float> current;   ///< plain
    std::vector<float> defaults;  ///< normalised, as the reader adopts them
};

Reader* reader = nullptr;

bool near (float a, float b)
{
    return std::abs (a - b) <= 1.0e-5f;
}

void requireSound (const AdoptedState& adopted, const std::vector<juce::RangedAudioParameter*>& parameters)
{
    require (adopted.values.size() == parameters.size(), "one value for every parameter");
    for (auto v : adopted.values)
        require (isNormalised (v), "every value is finite and normalised");

    // The parameter tree ties each parameter to the one element that names it.
    std::set<juce::String> parameterIds, named;
    for (auto* parameter : parameters)
        parameterIds.insert (parameter->getParameterID());
    for (const auto& child : adopted.tree)
    {
        const auto id = child.getProperty ("id").toString();
        if (parameterIds.count (id) != 0)
            require (named.insert (id).second, "one element names a parameter");
    }

    require (adopted.activeSlot == 0 || adopted.activeSlot == 1, "the active slot is A or B");
    for (const auto& slot : adopted.slots)
    {
        std::set<juce::String> ids;
        for (const auto& [id, value] : slot)
        {
            require (isNormalised (value), "every slot value is finite and normalised");
            require (ids.insert (id).second, "a slot names each parameter once");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startJuce();
    reader = new Reader(); // kept to the end: libFuzzer leaves through exit()
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto& format = reader->format;
    const auto adopted = format.read (data, (int) size, reader->current);
    if (! adopted.has_value())
        return 0;

    // Only blocks that passed the reader's own checks are shown to the
    // framework's reader, which does not survive every damaged block.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    require (xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS"),
             "only a wrapped PARAMETERS document is adopted");

    const auto& parameters = format.getParameters();
    requireSound (*adopted, parameters);

    // Save what was adopted as the processor does: the adopted tree, where the
    // parameter tree writes each value into the element it tied the parameter
    // to (the one naming it), or into a new element where none does (left out
    // here for a parameter at its default, which reads back as the default);
    // then read it back.
    auto tree = adopted->tree.createCopy();
    std::unordered_map<juce::String, int> named;
    for (int i = 0; i < tree.getNumChildren(); ++i)
        named.emplace (tree.getChild (i).getProperty ("id").toString(), i);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto plain = parameters[i]->convertFrom0to1 (adopted->values[i]);
        const auto element = named.find (parameters[i]->getParameterID());
        if (element != named.end())
        {
            auto child = tree.getChild (element->second);
            if (! child.hasProperty ("value") || (float) child.getProperty ("value") != plain)
                child.setProperty ("value", plain, nullptr);
        }
        else if (adopted->values[i] != reader->defaults[i])
        {
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", parameters[i]->getParameterID() }, { "value", plain } }), nullptr);
        }
    }
    tnui::ABState ab;
    ab.activeSlot = adopted->activeSlot;
    for (size_t s = 0; s < 2; ++s)
        if (adopted->slotStored[s])
        {
            ab.slots[s] = adopted->slots[s];
            ab.slotValid[s] = adopted->slotValid[s];
        }
    juce::MemoryBlock written;
    StateFormat::write (tree, ab, adopted->uiExpanded, adopted->headphonePreview, adopted->program, written, adopted->uiZoomPercent, adopted->uiEchoes);

    const auto again = format.read (written.getData(), (int) written.getSize(), reader->current);
    require (again.has_value(), "a written state is adopted");
    require (again->stateFormat == StateFormat::kCurrentFormat && again->hasSlots && again->slotStored[0] && again->slotStored[1],
             "a written state is a current one with both slots");
    require (again->uiExpanded == adopted->uiExpanded && again->uiZoomPercent == adopted->uiZoomPercent
                 && again->uiEchoes == adopted->uiEchoes
                 && again->headphonePreview == adopted->headphonePreview
                 && again->program == adopted->program && again->activeSlot == adopted->activeSlot
                 && again->slotValid == ab.slotValid,
             "the flags and the active slot read back");
    for (size_t i = 0; i < parameters.size(); ++i)
        require (near (again->values[i], adopted->values[i]), "every value reads back");
    for (size_t s = 0; s < 2; ++s)
    {
        require (again->slots[s].size() == ab.slots[s].size(), "every slot reads back");
        for (size_t i = 0; i < ab.slots[s].size(); ++i)
            require (again->slots[s][i].first == ab.slots[s][i].first && near (again->slots[s][i].second, ab.slots[s][i].second),
                     "every slot reads back");
    }
    return 0;
}

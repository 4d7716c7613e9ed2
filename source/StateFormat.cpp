#include "StateFormat.h"

#include "NumberText.h"
#include "XmlScreen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    const juce::Identifier kStateType ("PARAMETERS");
    const juce::Identifier kParamType ("PARAM");
    const juce::Identifier kABType ("AB");
    const juce::Identifier kSlotType ("SLOT");
    const juce::Identifier kIdAttr ("id"), kValueAttr ("value"), kActiveAttr ("active"), kIndexAttr ("index"),
        kValidAttr ("valid"), kUiExpandedAttr ("uiExpanded"), kUiZoomAttr ("uiZoom"), kUiEchoesAttr ("uiEchoes"), kProgramAttr ("program"), kStateFormatAttr ("stateFormat"),
        kHeadphonePreviewAttr ("headphonePreview");
    constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!", the framework's binary XML wrapper
    constexpr int kMaxDepth = 3;                     // PARAMETERS, AB, SLOT

    /** The document in the framework's binary XML wrapper, read as
        getXmlFromBinary reads it, but refusing what the framework's reader
        does not survive: text that is not well-formed UTF-8 (its UTF-8
        reader trusts its input), an "&" that does not start a well-formed
        reference, and what screenXml refuses (nesting deeper than a state's
        three levels among it). A saved state
        has none of them. */
    std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int sizeInBytes, const std::vector<std::string>& ownNames)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kStateMagic)
            return {};

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        const int length = std::min (sizeInBytes - 8, storedLength);
        if (! tnmx::isWellFormedUtf8 (bytes, length) || ! juce::CharPointer_UTF8::isValidString (bytes, length)
            || ! tnmx::referencesAreWellFormed (bytes, length))
            return {};

        std::string text (bytes, (size_t) length);
        if (! tnmx::screenXml (text.data(), length, kMaxDepth, ownNames))
            return {};
        return juce::parseXML (juce::String::fromUTF8 (text.data(), length));
    }

    /** A stored value as a finite single-precision number. Text must be a plain
        decimal number (surrounding white space allowed); "nan", "inf", an
        overflow, other text and binary data are not numbers here. */
    bool readFiniteNumber (const juce::var& v, float& out)
    {
        double value = 0.0;
        if (v.isString())
        {
            const auto text = v.toString().trim();
            if (! tnmx::isPlainDecimal (text))
                return false;
            auto p = text.getCharPointer();
            value = juce::CharacterFunctions::readDoubleValue (p);
        }
        else if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
            value = (double) v;
        else
            return false;

        out = (float) value;
        return std::isfinite (out);
    }

    /** The leading integer of a text as the framework's getIntValue reads it (a
        minus sign, then digits; the rest ignored), limited instead of
        overflowing. */
    int leadingInteger (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';
        if (negative)
            ++p;
        long long value = 0;
        for (; p.isDigit(); ++p)
            value = std::min (value * 10 + (long long) (*p - '0'), 10000000000LL);
        return (int) juce::jlimit (-2000000000LL, 2000000000LL, negative ? -value : value);
    }

    /** A stored integer, or `fallback` when absent. */
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
    {
        if (! tree.hasProperty (name))
            return fallback;
        const auto& v = tree.getProperty (name);
        if (v.isString())
            return leadingInteger (v.toString());
        return v.isVoid() ? fallback : (int) juce::jlimit (-2.0e9, 2.0e9, (double) v);
    }

    /** A stored flag, or `fallback` when absent: a non-zero integer, "true" or "yes". */
    bool readFlag (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
    {
        if (! tree.hasProperty (name))
            return fallback;
        const auto& v = tree.getProperty (name);
        if (! v.isString())
            return (bool) v;
        const auto text = v.toString().trim();
        return leadingInteger (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    void removeChildrenNamed (juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (type))
                tree.removeChild (i, nullptr);
    }

} // namespace

//==============================================================================
StateFormat::StateFormat (const juce::Array<juce::AudioProcessorParameter*>& list)
{
    for (auto* p : list)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            indexOfId.emplace (ranged->getParameterID(), parameters.size());
            parameters.push_back (ranged);
            ownNames.push_back (ranged->getParameterID().toStdString());
        }
    for (const auto* name : { &kStateType, &kParamType, &kABType, &kSlotType, &kIdAttr, &kValueAttr, &kActiveAttr,
                              &kIndexAttr, &kValidAttr, &kUiExpandedAttr, &kProgramAttr, &kStateFormatAttr })
        ownNames.push_back (name->toString().toStdString());
}

std::optional<AdoptedState> StateFormat::read (const void* data, int sizeInBytes, const std::vector<float>& currentPlainValues,
                                               bool* anotherPlugIns) const
{
    if (anotherPlugIns != nullptr)
        *anotherPlugIns = false;
    jassert (currentPlainValues.size() == parameters.size());

    const auto xml = readWrappedXml (data, sizeInBytes, ownNames);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kStateType.toString()))
        return std::nullopt;

    // The document may name its root in another case; the tree keeps the exact
    // type so that the next save writes "PARAMETERS" again.
    xml->setTagName (kStateType.toString());

    AdoptedState adopted;
    auto& tree = adopted.tree;
    tree = juce::ValueTree::fromXml (*xml);
    adopted.stateFormat = readInt (tree, kStateFormatAttr, 1);
    adopted.uiExpanded = readFlag (tree, kUiExpandedAttr, false);
    adopted.uiZoomPercent = juce::jlimit (25, 400, readInt (tree, kUiZoomAttr, 100));
    adopted.uiEchoes = readFlag (tree, kUiEchoesAttr, false);
    adopted.headphonePreview = readFlag (tree, kHeadphonePreviewAttr, false);
    adopted.program = readInt (tree, kProgramAttr, -1);

    // The elements are sorted out in one pass and the tree is given those
    // that stay (removing them one by one costs time with the square of their number).
    std::vector<juce::ValueTree> children (tree.begin(), tree.end());
    std::vector<const juce::XmlElement*> elements;
    for (const auto* e : xml->getChildIterator())
        elements.push_back (e);
    jassert (elements.size() == children.size());
    tree.removeAllChildren (nullptr);

    // The A/B element: the first "AB"; every "AB" goes from the tree.
    const auto firstAB = std::find_if (children.begin(), children.end(), [] (const auto& c) { return c.hasType (kABType); });
    if (firstAB != children.end())
    {
        const auto& ab = *firstAB;
        adopted.hasSlots = true;
        adopted.activeSlot = readInt (ab, kActiveAttr, 0) > 0 ? 1 : 0;

        const auto& abElement = *elements[(size_t) (firstAB - children.begin())];
        for (const auto* slotElement : abElement.getChildIterator())
        {
            const auto child = juce::ValueTree::fromXml (*slotElement);
            const auto s = (size_t) (readInt (child, kIndexAttr, 0) > 0 ? 1 : 0);
            adopted.slotStored[s] = true;
            adopted.slotValid[s] = readFlag (child, kValidAttr, false);

            // Normalised values, in the element's order (its names are distinct:
            // see screenXml).
            auto& slot = adopted.slots[s];
            slot.clear();
            juce::NamedValueSet pairs;
            pairs.setFromXmlAttributes (*slotElement); // no binary value is left to decode
            for (int i = 0; i < pairs.size(); ++i)
            {
                const auto name = pairs.getName (i);
                float value = 0.0f;
                if (name != kIndexAttr && name != kValidAttr && readFiniteNumber (pairs.getValueAt (i), value))
                    slot.emplace_back (name.toString(), juce::jlimit (0.0f, 1.0f, value));
            }
        }
    }

    // A value that is not a finite number is dropped, from a PARAM element or
    // from any other element naming a parameter (the parameter tree reads that
    // one too, with a number reader that does not survive every text); when no
    // other PARAM element sets that parameter, one with its current value takes
    // its place (a missing element would reset the parameter to its default
    // instead).
    const auto parameterIndex = [this] (const juce::ValueTree& child) -> int
    {
        const auto& id = child.getProperty (kIdAttr);
        if (! id.isString())
            return -1;
        const auto known = indexOfId.find (id.toString());
        return known == indexOfId.end() ? -1 : (int) known->second;
    };
    bool namesOurs = false;
    std::vector<juce::ValueTree> kept;
    std::vector<int> droppedOrder;
    std::vector<char> dropped (parameters.size(), 0), setByParam (parameters.size(), 0);
    for (const auto& child : children)
    {
        if (child.hasType (kABType))
            continue;
        const int p = parameterIndex (child);
        namesOurs = namesOurs || p >= 0;
        float value = 0.0f;
        if ((child.hasType (kParamType) || p >= 0) && child.hasProperty (kValueAttr)
            && ! readFiniteNumber (child.getProperty (kValueAttr), value))
        {
            if (p >= 0 && ! dropped[(size_t) p])
            {
                dropped[(size_t) p] = 1;
                droppedOrder.push_back (p);
            }
            continue;
        }
        if (p >= 0 && child.hasType (kParamType))
            setByParam[(size_t) p] = 1;
        kept.push_back (child);
    }

    // Another plug-in's "PARAMETERS" (or a document of none of ours) would
    // reset every parameter to its default: it is no state of ours.
    if (! namesOurs)
    {
        if (anotherPlugIns != nullptr)
            *anotherPlugIns = true;
        return std::nullopt;
    }

    for (const int p : droppedOrder)
        if (! setByParam[(size_t) p])
            kept.push_back (juce::ValueTree (kParamType, { { kIdAttr, parameters[(size_t) p]->getParameterID() },
                                                           { kValueAttr, currentPlainValues[(size_t) p] } }));

    // Every parameter takes the value of the first element (of any type, as
    // the parameter tree looks it up) whose id names it, or its default. A
    // later element naming it again is dropped: the parameter tree would tie
    // the parameter to the last one, so that its edits went there and the next
    // restore, reading the first, lost them.
    std::vector<juce::var> stored (parameters.size());
    std::vector<char> named (parameters.size(), 0);
    for (const auto& child : kept)
    {
        const int p = parameterIndex (child);
        if (p >= 0)
        {
            if (named[(size_t) p])
                continue;
            named[(size_t) p] = 1;
            stored[(size_t) p] = child.getProperty (kValueAttr);
        }
        tree.appendChild (child, nullptr);
    }

    adopted.values.resize (parameters.size());
    for (size_t p = 0; p < parameters.size(); ++p)
    {
        auto* parameter = parameters[p];
        float value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (named[p])
            readFiniteNumber (stored[p], value);
        adopted.values[p] = parameter->convertTo0to1 (value);
    }

    return adopted;
}

void StateFormat::write (juce::ValueTree tree, const tnui::ABState& abState, bool uiExpanded, bool headphonePreview, int program,
                         juce::MemoryBlock& destData, int uiZoomPercent, bool uiEchoes)
{
    removeChildrenNamed (tree, kABType);

    juce::ValueTree ab (kABType);
    ab.setProperty (kActiveAttr, abState.activeSlot, nullptr);
    for (int s = 0; s < 2; ++s)
    {
        juce::ValueTree slot (kSlotType);
        slot.setProperty (kIndexAttr, s, nullptr);
        slot.setProperty (kValidAttr, abState.slotValid[(size_t) s], nullptr);
        for (const auto& [id, value] : abState.slots[(size_t) s])
            slot.setProperty (id, (double) value, nullptr);
        ab.appendChild (slot, nullptr);
    }
    tree.appendChild (ab, nullptr);

    // The program and the preview's switch go first: a restored tree keeps
    // the attributes it was given, and the detail flag and the format number
    // stay the last two.
    tree.removeProperty (kUiExpandedAttr, nullptr);
    tree.removeProperty (kStateFormatAttr, nullptr);
    tree.removeProperty (kHeadphonePreviewAttr, nullptr);
    tree.setProperty (kProgramAttr, program, nullptr);
    tree.setProperty (kUiZoomAttr, uiZoomPercent, nullptr);
    tree.setProperty (kUiEchoesAttr, uiEchoes, nullptr);
    tree.setProperty (kHeadphonePreviewAttr, headphonePreview, nullptr);
    tree.setProperty (kUiExpandedAttr, uiExpanded, nullptr);
    tree.setProperty (kStateFormatAttr, kCurrentFormat, nullptr);

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void StateFormat::writeSetting (juce::ValueTree tree, juce::MemoryBlock& destData)
{
    // The sound is all in the parameters' elements; the document's own
    // attributes are the session's and the editor's (the program, the detail
    // flag, the zoom, the view switch, the headphone preview), and a tree
    // restored from a state still carries them. None belongs in a preset.
    removeChildrenNamed (tree, kABType);
    tree.removeAllProperties (nullptr);
    tree.setProperty (kStateFormatAttr, kCurrentFormat, nullptr);

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

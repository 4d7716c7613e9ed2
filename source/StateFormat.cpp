#include "StateFormat.h"

#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
    const juce::Identifier kStateType ("PARAMETERS");
    const juce::Identifier kParamType ("PARAM");
    const juce::Identifier kABType ("AB");
    const juce::Identifier kSlotType ("SLOT");
    const juce::Identifier kIdAttr ("id"), kValueAttr ("value"), kActiveAttr ("active"), kIndexAttr ("index"),
        kValidAttr ("valid"), kUiExpandedAttr ("uiExpanded"), kProgramAttr ("program"), kStateFormatAttr ("stateFormat");
    constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!", the framework's binary XML wrapper

    /** True for well-formed UTF-8 as RFC 3629 defines it (its table of valid
        byte sequences): no overlong forms, no surrogates, nothing above
        U+10FFFF. The framework's own check lets an overlong form through,
        which its string and XML code then read inconsistently: such a
        document was adopted, and what the plug-in saved next could not be
        read back. */
    bool isWellFormedUtf8 (const char* text, int length)
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text);
        for (int i = 0; i < length;)
        {
            const unsigned lead = p[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int trailing = 0;
            unsigned low = 0x80, high = 0xbf; // the range of the first trailing byte
            if (lead >= 0xc2 && lead <= 0xdf)       trailing = 1;
            else if (lead == 0xe0)                  { trailing = 2; low = 0xa0; }
            else if (lead == 0xed)                  { trailing = 2; high = 0x9f; }
            else if (lead >= 0xe1 && lead <= 0xef)  trailing = 2;
            else if (lead == 0xf0)                  { trailing = 3; low = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3)  trailing = 3;
            else if (lead == 0xf4)                  { trailing = 3; high = 0x8f; }
            else                                    return false;

            if (length - i <= trailing || p[i + 1] < low || p[i + 1] > high)
                return false;
            for (int k = 2; k <= trailing; ++k)
                if ((p[i + k] & 0xc0) != 0x80)
                    return false;
            i += trailing + 1;
        }
        return true;
    }

    /** True when every "&" starts one of the five entities XML predefines
        ("&amp;" and so on) or a well-formed character reference (at most the
        digits the framework's reader takes, then ";") to a character of
        Unicode other than U+0000: all that the framework's writer puts in a
        document. Its reader steps past the end of the text on a hexadecimal
        reference that the text ends in, on one to U+0000, and on one that an
        unknown entity ("&<S>&#x5;") expands to; one beyond Unicode leaves its
        strings inconsistent. */
    bool referencesAreWellFormed (const char* text, int length)
    {
        for (int i = 0; i < length; ++i)
        {
            if (text[i] != '&')
                continue;

            const auto follows = [&] (const char* entity) // in any case, as the framework reads them
            {
                const int n = (int) std::strlen (entity);
                if (length - (i + 1) < n)
                    return false;
                for (int k = 0; k < n; ++k)
                    if (std::tolower ((unsigned char) text[i + 1 + k]) != entity[k])
                        return false;
                return true;
            };
            if (follows ("amp;") || follows ("lt;") || follows ("gt;") || follows ("quot;") || follows ("apos;"))
                continue;
            if (i + 1 >= length || text[i + 1] != '#')
                return false;

            int j = i + 2;
            const bool hex = j < length && (text[j] == 'x' || text[j] == 'X');
            if (hex)
                ++j;
            const int digitsStart = j;
            long code = 0;
            for (; j < length && (hex ? std::isxdigit ((unsigned char) text[j]) : std::isdigit ((unsigned char) text[j])); ++j)
            {
                const char c = text[j];
                code = code * (hex ? 16 : 10) + (std::isdigit ((unsigned char) c) ? c - '0' : (std::tolower ((unsigned char) c) - 'a' + 10));
                if (j - digitsStart >= (hex ? 8 : 12) || code > 0x10ffff)
                    return false;
            }
            if (j == digitsStart || j >= length || text[j] != ';' || code == 0)
                return false;
            i = j;
        }
        return true;
    }

    /** The document in the framework's binary XML wrapper, read as
        getXmlFromBinary reads it, but refusing three kinds of damage that the
        framework's reader does not survive: text that is not well-formed
        UTF-8 (its UTF-8 reader trusts its input), an "&" that does not start
        a well-formed reference (see above), and a processing instruction after the
        XML declaration (followed by text inside an element, it makes the reader
        loop for ever). A saved state has none of them. */
    std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kStateMagic)
            return {};

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        const int length = std::min (sizeInBytes - 8, storedLength);
        if (! isWellFormedUtf8 (bytes, length) || ! juce::CharPointer_UTF8::isValidString (bytes, length)
            || ! referencesAreWellFormed (bytes, length))
            return {};

        const auto text = juce::String::fromUTF8 (bytes, length);
        int contentStart = 0; // where the declaration ends; none when it does not
        if (text.trimStart().startsWith ("<?xml"))
        {
            const int declarationEnd = text.indexOf ("?>");
            contentStart = declarationEnd < 0 ? -1 : declarationEnd + 2;
        }
        if (contentStart >= 0 && text.indexOf (contentStart, "<?") >= 0)
            return {};
        return juce::parseXML (text);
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

    /** Text between elements has no place in a value tree (the framework drops
        it with an assertion), nor has a binary value: a state never holds one,
        and the framework decodes a "base64:" attribute by allocating the size
        its text claims, unchecked (a negative or huge one fails or takes the
        memory), or asserts on a name that is the prefix alone. A damaged
        document loses the text; a binary value becomes an empty one, which is
        no number and is ignored like any other (or goes, where the element
        has a plain value of that name too). */
    void removeWhatTreesCannotHold (juce::XmlElement& xml)
    {
        xml.deleteAllTextElements();
        juce::StringArray binary;
        for (int i = 0; i < xml.getNumAttributes(); ++i)
            if (xml.getAttributeName (i).startsWith ("base64:"))
                binary.addIfNotAlreadyThere (xml.getAttributeName (i));
        for (const auto& name : binary)
        {
            while (xml.hasAttribute (name))
                xml.removeAttribute (name);
            const auto plainName = name.substring (7);
            if (plainName.isNotEmpty() && ! xml.hasAttribute (plainName))
                xml.setAttribute (plainName, juce::String());
        }
        for (auto* child : xml.getChildIterator())
            removeWhatTreesCannotHold (*child);
    }

    void removeChildrenNamed (juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (type))
                tree.removeChild (i, nullptr);
    }

    /** An element may repeat an attribute. Everything that reads the tree sees
        the first, but the next save would write the last: only the first stays. */
    void keepFirstOfEachProperty (juce::ValueTree& tree)
    {
        const int n = tree.getNumProperties();
        bool repeated = false;
        for (int i = 1; i < n && ! repeated; ++i)
            for (int j = 0; j < i && ! repeated; ++j)
                repeated = tree.getPropertyName (i) == tree.getPropertyName (j);
        if (! repeated)
            return;

        juce::NamedValueSet first;
        for (int i = 0; i < n; ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (! first.contains (name))
                first.set (name, tree.getProperty (name));
        }
        tree.removeAllProperties (nullptr);
        for (const auto& property : first)
            tree.setProperty (property.name, property.value, nullptr);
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
        }
}

std::optional<AdoptedState> StateFormat::read (const void* data, int sizeInBytes, const std::vector<float>& currentPlainValues) const
{
    jassert (currentPlainValues.size() == parameters.size());

    const auto xml = readWrappedXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kStateType.toString()))
        return std::nullopt;
    removeWhatTreesCannotHold (*xml);

    AdoptedState adopted;

    // The document may name its root in another case; the tree keeps the exact
    // type so that the next save writes "PARAMETERS" again.
    auto& tree = adopted.tree;
    tree = juce::ValueTree (kStateType);
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    keepFirstOfEachProperty (tree);
    for (auto child : tree)
        if (! child.hasType (kABType))
            keepFirstOfEachProperty (child);

    adopted.stateFormat = readInt (tree, kStateFormatAttr, 1);
    adopted.uiExpanded = readFlag (tree, kUiExpandedAttr, false);
    adopted.program = readInt (tree, kProgramAttr, -1);

    const auto ab = tree.getChildWithName (kABType);
    if (ab.isValid())
    {
        adopted.hasSlots = true;
        adopted.activeSlot = readInt (ab, kActiveAttr, 0) > 0 ? 1 : 0;

        for (const auto& child : ab)
        {
            const auto s = (size_t) (readInt (child, kIndexAttr, 0) > 0 ? 1 : 0);
            adopted.slotStored[s] = true;
            adopted.slotValid[s] = readFlag (child, kValidAttr, false);

            auto& slot = adopted.slots[s];
            slot.clear();
            std::unordered_map<juce::String, size_t> position;
            for (int i = 0; i < child.getNumProperties(); ++i)
            {
                const auto name = child.getPropertyName (i);
                float value = 0.0f;
                if (name == kIndexAttr || name == kValidAttr || ! readFiniteNumber (child.getProperty (name), value))
                    continue;

                // Normalised values; a repeated id (an element may repeat an
                // attribute) keeps its position and takes the later value.
                const auto [at, added] = position.emplace (name.toString(), slot.size());
                if (added)
                    slot.emplace_back (at->first, juce::jlimit (0.0f, 1.0f, value));
                else
                    slot[at->second].second = juce::jlimit (0.0f, 1.0f, value);
            }
        }
    }
    removeChildrenNamed (tree, kABType);

    // A value that is not a finite number is dropped, from a PARAM element or
    // from any other element naming a parameter (the parameter tree reads that
    // one too, with a number reader that does not survive every text); when no
    // other element sets that parameter, one with its current value takes its
    // place (a missing element would reset the parameter to its default instead).
    juce::StringArray dropped;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        const auto& id = child.getProperty (kIdAttr);
        const bool namesParameter = id.isString() && indexOfId.count (id.toString()) != 0;
        float value = 0.0f;
        if ((child.hasType (kParamType) || namesParameter) && child.hasProperty (kValueAttr)
            && ! readFiniteNumber (child.getProperty (kValueAttr), value))
        {
            dropped.addIfNotAlreadyThere (child.getProperty (kIdAttr).toString());
            tree.removeChild (i, nullptr);
        }
    }

    for (const auto& id : dropped)
    {
        const auto known = indexOfId.find (id);
        if (known == indexOfId.end())
            continue;

        bool stillSet = false;
        for (const auto& child : tree)
            stillSet = stillSet || (child.hasType (kParamType) && child.getProperty (kIdAttr).toString() == id);

        if (! stillSet)
            tree.appendChild (juce::ValueTree (kParamType, { { kIdAttr, id }, { kValueAttr, currentPlainValues[known->second] } }),
                              nullptr);
    }

    // Every parameter takes the value of the first element (of any type, as
    // the parameter tree looks it up) whose id names it, or its default. A
    // later element naming it again is dropped: the parameter tree would tie
    // the parameter to the last one, so that its edits went there and the next
    // restore, reading the first, lost them.
    std::vector<int> source (parameters.size(), -1);
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto& id = tree.getChild (i).getProperty (kIdAttr);
        if (! id.isString())
            continue;
        const auto known = indexOfId.find (id.toString());
        if (known == indexOfId.end())
            continue;
        if (source[known->second] < 0)
            source[known->second] = i;
        else
            tree.removeChild (i--, nullptr);
    }

    adopted.values.resize (parameters.size());
    for (size_t p = 0; p < parameters.size(); ++p)
    {
        auto* parameter = parameters[p];
        float stored = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (source[p] >= 0)
            readFiniteNumber (tree.getChild (source[p]).getProperty (kValueAttr), stored);
        adopted.values[p] = parameter->convertTo0to1 (stored);
    }

    return adopted;
}

void StateFormat::write (juce::ValueTree tree, const tnui::ABState& abState, bool uiExpanded, int program, juce::MemoryBlock& destData)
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

    // The program goes first: a restored tree keeps the attributes it was
    // given, and the detail flag and the format number stay the last two.
    tree.removeProperty (kUiExpandedAttr, nullptr);
    tree.removeProperty (kStateFormatAttr, nullptr);
    tree.setProperty (kProgramAttr, program, nullptr);
    tree.setProperty (kUiExpandedAttr, uiExpanded, nullptr);
    tree.setProperty (kStateFormatAttr, kCurrentFormat, nullptr);

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void StateFormat::writeSetting (juce::ValueTree tree, juce::MemoryBlock& destData)
{
    removeChildrenNamed (tree, kABType);
    for (const auto& attribute : { kUiExpandedAttr, kProgramAttr, kStateFormatAttr })
        tree.removeProperty (attribute, nullptr);
    tree.setProperty (kStateFormatAttr, kCurrentFormat, nullptr);

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

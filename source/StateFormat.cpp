#include "StateFormat.h"

#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    constexpr int kMaxDepth = 3;      // PARAMETERS, AB, SLOT
    constexpr int kMaxNames = 4096;   // a state holds about 280 different names, ours

    /** The first pass over a document's text, before the framework's XML
        reader sees it. It follows that reader through the tags as it reads
        them (names, quoted values, where a tag ends) and refuses what the
        reader would not survive or not read in reasonable time: elements
        nested deeper than a state's three levels (the reader recurses once
        per level and overflows the stack), more different names than
        kMaxNames, counting `ownNames` (all that a save may add) whether the
        document has them or not, so that what is adopted saves as a state
        that reads again (the framework pools every name, at a cost that grows
        with the square of their number), and what a saved state never holds and
        the pass could not follow as the reader does (a comment, CDATA, a
        document type, a processing instruction after the declaration, a name
        that is not ASCII). It changes the text in place, keeping its length,
        for what a value tree cannot hold: an attribute given again in one
        element is blanked (everything reads the first, the next save would
        write the last), a binary ("base64:") attribute becomes an empty one
        of its plain name, or is blanked where the element has that name
        already (the framework allocates whatever size its text claims, and
        asserts on a name that is the prefix alone), and text between
        elements is blanked (the framework drops it with an assertion). One
        linear pass; a name is looked up in one hash table. */
    bool screenDocument (char* text, int length, const std::vector<std::string>& ownNames)
    {
        const int n = (int) ::strnlen (text, (size_t) length); // the framework's reader stops at a zero byte
        const auto at = [&] (int k) { return k < n ? (unsigned char) text[k] : (unsigned char) 0; };
        const auto isSpace = [] (unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
        const auto isNameChar = [] (unsigned char c)
        { return std::isalnum (c) != 0 || c == '_' || c == '-' || c == ':' || c == '.'; };
        const auto startsWith = [&] (int k, const char* s) { return std::strncmp (text + k, s, std::strlen (s)) == 0; };
        const auto skipSpaces = [&] (int& k) { while (isSpace (at (k))) ++k; };

        // Each different name, with the last element it was an attribute of.
        std::unordered_map<std::string_view, int> lastElementOf;
        for (const auto& name : ownNames)
            lastElementOf.emplace (name, -1);
        const auto note = [&] (std::string_view name) -> int*
        {
            const auto [it, added] = lastElementOf.emplace (name, -1);
            return added && (int) lastElementOf.size() > kMaxNames ? nullptr : &it->second;
        };

        struct Attribute
        {
            int nameStart, nameEnd, end; // end: after the closing quote
        };
        std::vector<Attribute> attributes;

        int i = 0;
        skipSpaces (i);
        if (startsWith (i, "<?xml"))
        {
            const char* end = std::strstr (text + i, "?>");
            if (end == nullptr || end - text >= n)
                return false;
            i = (int) (end - text) + 2;
        }

        int depth = 0, element = 0;
        for (;;)
        {
            // Text up to the next tag; between elements it goes.
            for (; i < n && text[i] != '<'; ++i)
                if (depth > 0)
                    text[i] = ' ';
            if (i >= n)
                return true; // the reader stops at the end, whatever is still open

            const auto next = at (i + 1);
            if (next == '!' || next == '?')
                return false;

            if (next == '/')
            {
                if (depth == 0)
                    return false;
                const char* close = static_cast<const char*> (std::memchr (text + i, '>', (size_t) (n - i)));
                if (close == nullptr)
                    return true; // the reader stops here
                i = (int) (close - text) + 1;
                if (--depth == 0)
                    return true; // the document element is complete; the reader reads no further
                continue;
            }

            // A start tag: its name (the reader allows space after the "<"), then attributes.
            if (depth >= kMaxDepth)
                return false;
            ++i;
            skipSpaces (i);
            const int nameStart = i;
            while (isNameChar (at (i)))
                ++i;
            if (i == nameStart || note ({ text + nameStart, (size_t) (i - nameStart) }) == nullptr)
                return false;

            attributes.clear();
            bool opens = false;
            for (;;)
            {
                skipSpaces (i);
                const auto c = at (i);
                if (c == '/' && at (i + 1) == '>')
                {
                    i += 2;
                    break;
                }
                if (c == '>')
                {
                    ++i;
                    opens = true;
                    break;
                }
                if (c == 0 && i >= n)
                    break; // the reader ends the element at the end of the text
                if (! isNameChar (c))
                    return false;

                Attribute a {};
                a.nameStart = i;
                while (isNameChar (at (i)))
                    ++i;
                a.nameEnd = i;
                skipSpaces (i);
                if (at (i) != '=')
                    return false;
                ++i;
                skipSpaces (i);
                const auto quote = at (i);
                if (quote == '<' && (at (i + 1) == '?' || at (i + 1) == '!'))
                    return false; // the reader skips these as it skips spaces, and takes the quote after them
                if (quote != '"' && quote != '\'')
                    break; // the reader ends the tag here, as if it were closed, and reads on from here
                const char* close = static_cast<const char*> (std::memchr (text + i + 1, (char) quote, (size_t) (n - i - 1)));
                if (close == nullptr)
                    return false;
                i = a.end = (int) (close - text) + 1;
                attributes.push_back (a);
            }

            // The first of each plain name stays, then each binary one becomes
            // an empty one of its plain name where the element has none.
            const auto nameOf = [&] (const Attribute& a) { return std::string_view (text + a.nameStart, (size_t) (a.nameEnd - a.nameStart)); };
            const auto blank = [&] (const Attribute& a) { std::memset (text + a.nameStart, ' ', (size_t) (a.end - a.nameStart)); };
            const auto isBinary = [&] (const Attribute& a) { return nameOf (a).substr (0, 7) == "base64:"; };
            for (const auto& a : attributes)
            {
                if (isBinary (a))
                    continue;
                auto* last = note (nameOf (a));
                if (last == nullptr)
                    return false;
                if (*last == element)
                    blank (a);
                *last = element;
            }
            for (const auto& a : attributes)
            {
                if (! isBinary (a))
                    continue;
                const auto plainLength = (size_t) (a.nameEnd - a.nameStart - 7);
                std::memmove (text + a.nameStart, text + a.nameStart + 7, plainLength);
                auto* last = plainLength == 0 ? &element : note ({ text + a.nameStart, plainLength });
                if (last == nullptr)
                    return false;
                if (*last == element)
                {
                    blank (a);
                    continue;
                }
                *last = element;
                std::memset (text + a.nameStart + plainLength, ' ', (size_t) (a.end - a.nameStart) - plainLength);
                std::memcpy (text + a.nameStart + plainLength, "=\"\"", 3);
            }
            ++element;

            if (opens)
                ++depth;
            else if (depth == 0)
                return true; // a document element without content
        }
    }

    /** The document in the framework's binary XML wrapper, read as
        getXmlFromBinary reads it, but refusing what the framework's reader
        does not survive: text that is not well-formed UTF-8 (its UTF-8
        reader trusts its input), an "&" that does not start a well-formed
        reference (see above), and what screenDocument refuses. A saved state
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
        if (! isWellFormedUtf8 (bytes, length) || ! juce::CharPointer_UTF8::isValidString (bytes, length)
            || ! referencesAreWellFormed (bytes, length))
            return {};

        std::string text (bytes, (size_t) length);
        if (! screenDocument (text.data(), length, ownNames))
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
                              &kIndexAttr, &kValidAttr, &kUiExpandedAttr, &kStateFormatAttr })
        ownNames.push_back (name->toString().toStdString());
}

std::optional<AdoptedState> StateFormat::read (const void* data, int sizeInBytes, const std::vector<float>& currentPlainValues) const
{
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
            // see screenDocument).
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
        return std::nullopt;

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

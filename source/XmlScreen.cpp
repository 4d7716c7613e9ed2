/*
 * Judges a text before an XML reader is given it, in three front-to-back passes that each stop at
 * the first thing they refuse. Two passes only read: one settles the encoding, the other the "&"
 * references. The third walks the tags with one position, a count of open elements and a table of
 * names, and overwrites parts of the text as it goes without changing its length. The last
 * function chains all three on a copy, for a caller that wants only the verdict. Nothing is kept
 * between calls.
 */
#include "XmlScreen.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tnmx
{

// The lead byte alone fixes how many bytes follow and the range of the first of them; later ones
// need only the form 10xxxxxx. The narrowed ranges do the fine work: E0 80 would spell a character
// below U+0800 in three bytes, ED A0 would start a surrogate, and F4 90 would be U+110000. Empty
// text passes.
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

        // The length test comes first, so that p[i + 1] is read only when the whole sequence fits:
        // a two-byte lead as the last byte gives 1 <= 1 and is refused.
        if (length - i <= trailing || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= trailing; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += trailing + 1;
    }
    return true;
}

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
            // Only the text is lowered, so the entity names passed in must be in lower case;
            // "&AMP;" matches "amp;".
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
        // j - digitsStart is the index of the digit being read, so a ninth hexadecimal or a
        // thirteenth decimal digit is refused, leading zeros included. Testing the code after
        // every digit also keeps the sum from overflowing: it is at most 0x10ffff before the next
        // multiplication.
        for (; j < length && (hex ? std::isxdigit ((unsigned char) text[j]) : std::isdigit ((unsigned char) text[j])); ++j)
        {
            const char c = text[j];
            code = code * (hex ? 16 : 10) + (std::isdigit ((unsigned char) c) ? c - '0' : (std::tolower ((unsigned char) c) - 'a' + 10));
            if (j - digitsStart >= (hex ? 8 : 12) || code > 0x10ffff)
                return false;
        }
        // Refuses a reference without digits ("&#;"), one cut off by the end of the text, one
        // ended by anything but ";", and one whose digits add up to zero.
        if (j == digitsStart || j >= length || text[j] != ';' || code == 0)
            return false;
        // Leaves i on the ";", which the loop's own step then passes.
        i = j;
    }
    return true;
}


bool screenXml (char* text, int length, int maxDepth, const std::vector<std::string>& ownNames)
{
    const int n = (int) ::strnlen (text, (size_t) length); // the framework's reader stops at a zero byte
    // Reads as zero from the end on, and zero is neither a space nor a name character, so the
    // scanning loops below stop there without a bounds test of their own.
    const auto at = [&] (int k) { return k < n ? (unsigned char) text[k] : (unsigned char) 0; };
    const auto isSpace = [] (unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    const auto isNameChar = [] (unsigned char c)
    { return std::isalnum (c) != 0 || c == '_' || c == '-' || c == ':' || c == '.'; };
    const auto startsWith = [&] (int k, const char* s) { return std::strncmp (text + k, s, std::strlen (s)) == 0; };
    const auto skipSpaces = [&] (int& k) { while (isSpace (at (k))) ++k; };

    // Each different name, with the last element it was an attribute of.
    std::unordered_map<std::string_view, int> lastElementOf;
    // The writer's names take their places first, so a document has only the rest of kMaxNames for
    // new ones. The value -1 matches no element, as elements are numbered from 0.
    for (const auto& name : ownNames)
        lastElementOf.emplace (name, -1);
    const auto note = [&] (std::string_view name) -> int*
    {
        const auto [it, added] = lastElementOf.emplace (name, -1);
        // Only a name not seen before can be refused; one already in the table is found again even
        // when the table is full.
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

    // depth counts the elements now open. With a maxDepth of 3 a tag inside three open elements is
    // refused, even one that closes itself. element numbers the start tags, so that lastElementOf
    // needs no clearing between them.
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
            // The name in an end tag is not compared with the one that opened; any end tag closes
            // one level.
            const char* close = static_cast<const char*> (std::memchr (text + i, '>', (size_t) (n - i)));
            if (close == nullptr)
                return true; // the reader stops here
            i = (int) (close - text) + 1;
            if (--depth == 0)
                return true; // the document element is complete; the reader reads no further
            continue;
        }

        // A start tag: its name (the reader allows space after the "<"), then attributes.
        if (depth >= maxDepth)
            return false;
        ++i;
        skipSpaces (i);
        const int nameStart = i;
        while (isNameChar (at (i)))
            ++i;
        // An element's name counts towards the limit but keeps its stored number, so an attribute
        // of the same name is not taken for a repeat.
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
            // The value may hold ">" or "<", since the search looks for the same quote character
            // alone.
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
        // Plain names go first whatever their order in the tag: in base64:a="x" a="y" the plain a
        // is marked here, and the binary one then finds its name taken.
        for (const auto& a : attributes)
        {
            if (isBinary (a))
                continue;
            auto* last = note (nameOf (a));
            if (last == nullptr)
                return false;
            // Equal numbers mean this element has had the name already. The table's keys point
            // into the text, and what is blanked here is always a later copy, so the key's own
            // characters stay intact.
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
            // A name that is the prefix alone is compared with the element's own number, so it
            // always counts as taken and is blanked without entering the table.
            auto* last = plainLength == 0 ? &element : note ({ text + a.nameStart, plainLength });
            if (last == nullptr)
                return false;
            if (*last == element)
            {
                blank (a);
                continue;
            }
            *last = element;
            // The seven bytes of the dropped prefix guarantee room for the empty value. For
            // example, the 15 bytes of base64:ab="xyz" become ab="" and ten spaces.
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

bool isSafeXml (const char* text, int length, int maxDepth)
{
    // Both checks cover the full length, while screenXml stops at the first zero byte.
    if (! isWellFormedUtf8 (text, length) || ! referencesAreWellFormed (text, length))
        return false;
    // The blanking falls on this copy, so the caller's text stays as it was.
    std::string copy (text, (size_t) length);
    return screenXml (copy.data(), length, maxDepth);
}

} // namespace tnmx

#pragma once

// What must hold of a text before the framework's XML reader is given it: that
// reader trusts its input in ways a damaged or hostile file exploits (it
// recurses once per level of nesting, steps past the end of the text on some
// references, loops for ever on others). Used by the saved state's reader and
// by the Standalone for its settings file. Any thread.

#include <string>
#include <vector>

namespace tnmx
{

/** More different names than this in one document are refused by screenXml:
    a saved state holds about 280, the Standalone's settings a dozen. */
inline constexpr int kMaxNames = 4096;

/** True for well-formed UTF-8 as RFC 3629 defines it (its table of valid
    byte sequences): no overlong forms, no surrogates, nothing above U+10FFFF.
    The framework's own check lets an overlong form through, which its string
    and XML code then read inconsistently: such a document was adopted, and
    what the plug-in saved next could not be read back. */
bool isWellFormedUtf8 (const char* text, int length);

/** True when every "&" starts one of the five entities XML predefines
    ("&amp;" and so on) or a well-formed character reference (at most the
    digits the framework's reader takes, then ";") to a character of Unicode
    other than U+0000: all that the framework's writer puts in a document.
    Its reader steps past the end of the text on a hexadecimal reference that
    the text ends in, on one to U+0000, and on one that an unknown entity
    ("&<S>&#x5;") expands to; one beyond Unicode leaves its strings
    inconsistent. */
bool referencesAreWellFormed (const char* text, int length);

/** The first pass over a document's text (UTF-8, `length` bytes or up to a
    zero byte), before the framework's XML reader sees it. It follows that
    reader through the tags as it reads them (names, quoted values, where a
    tag ends) and refuses, returning false, what the reader would not survive
    or not read in reasonable time: an element nested deeper than `maxDepth`
    levels (the reader recurses once per level and overflows the stack),
    more different names than kMaxNames, counting `ownNames` whether the
    document has them or not (the framework pools every name, at a cost that
    grows with the square of their number; a reader that adopts a document
    passes the names its writer adds, so that what it adopts writes as a
    document that passes again), and what the pass could not follow as the
    reader does and no document of ours holds (a comment, CDATA, a document
    type, a processing instruction after the declaration, a name that is not
    ASCII). It changes the text in place, keeping its length, for what a
    value tree cannot hold: an attribute given again in one element is
    blanked (everything reads the first, the next save would write the
    last), a binary ("base64:") attribute becomes an empty one of its plain
    name, or is blanked where the element has that name already (the
    framework allocates whatever size its text claims, and asserts on a name
    that is the prefix alone), and text between elements is blanked (the
    framework drops it with an assertion). One linear pass; a name is looked
    up in one hash table. */
bool screenXml (char* text, int length, int maxDepth, const std::vector<std::string>& ownNames = {});

/** True when the framework's XML reader may be given the text as it is: it is
    well-formed UTF-8 whose references are well formed, and screenXml (run on
    a copy) passes it. */
bool isSafeXml (const char* text, int length, int maxDepth);

} // namespace tnmx

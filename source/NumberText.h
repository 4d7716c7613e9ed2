#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tnmx
{

/** The longest exponent a number read from text may have. The framework's
    number reader accumulates the exponent in an int, which overflows past
    nine digits ("1e4294967297" reads as 1e1), and an exponent of five digits
    puts any number of a hundred characters outside the range of a double
    anyway, so a longer one is no number here. */
inline constexpr int kMaxExponentDigits = 4;

/** True for a plain decimal number and nothing else: an optional sign, digits
    with an optional point, an optional exponent of at most
    kMaxExponentDigits digits, at most 100 characters, no white space. "inf",
    "nan", hexadecimal and trailing text are not. Any thread. */
bool isPlainDecimal (const juce::String& text);

/** The decimal number the text starts with (after white space), read as the
    framework's number reader reads it, the rest of the text ignored; nothing
    when the text does not start with one or when its exponent is longer than
    kMaxExponentDigits digits (which that reader must not see). "inf" and
    "nan" are not numbers here. The result may be infinite (1e999). Any
    thread. */
std::optional<double> readLeadingDecimal (const juce::String& text);

} // namespace tnmx

#include "NumberText.h"

namespace tnmx
{

namespace
{
    /** Where the plain decimal number at `p` ends; nothing when there is none
        or its exponent is too long. An 'e' that no digit follows is not part
        of the number, as for the framework's reader. */
    std::optional<juce::String::CharPointerType> endOfDecimal (juce::String::CharPointerType p)
    {
        if (*p == '+' || *p == '-')
            ++p;
        int digits = 0;
        for (; p.isDigit(); ++p)
            ++digits;
        if (*p == '.')
            for (++p; p.isDigit(); ++p)
                ++digits;
        if (digits == 0)
            return std::nullopt;

        if (*p == 'e' || *p == 'E')
        {
            auto q = p + 1;
            if (*q == '+' || *q == '-')
                ++q;
            int exponentDigits = 0;
            for (; q.isDigit(); ++q)
                ++exponentDigits;
            if (exponentDigits > kMaxExponentDigits)
                return std::nullopt;
            if (exponentDigits > 0)
                p = q;
        }
        return p;
    }
} // namespace

bool isPlainDecimal (const juce::String& text)
{
    if (text.length() > 100)
        return false;
    const auto end = endOfDecimal (text.getCharPointer());
    return end && end->isEmpty();
}

std::optional<double> readLeadingDecimal (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (! endOfDecimal (p))
        return std::nullopt;
    return juce::CharacterFunctions::readDoubleValue (p);
}

} // namespace tnmx

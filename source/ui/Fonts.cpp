#include "Fonts.h"

#include <TnFontData.h>

namespace tnui
{

Fonts::Fonts()
{
    // The resource table's order: text face regular and bold, then the display
    // face medium and bold, matching Face.
    for (size_t i = 0; i < typefaces.size(); ++i)
    {
        int size = 0;
        if (const char* data = TnFontData::getNamedResource (TnFontData::namedResourceList[i], size))
            typefaces[i] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

Fonts::~Fonts()
{
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (Fonts)

Fonts& Fonts::get()
{
    return *getInstance();
}

juce::Typeface::Ptr Fonts::typeface (Face face) const
{
    return typefaces[(size_t) face];
}

juce::Font Fonts::makeFont (const juce::Typeface::Ptr& face, float height, float kerning)
{
#if JUCE_MAJOR_VERSION >= 8
    // The legacy metrics keep the heights these fonts were laid out with.
    return juce::Font (juce::FontOptions (face)
                           .withMetricsKind (juce::TypefaceMetricsKind::legacy)
                           .withHeight (height)
                           .withKerningFactor (kerning));
#else
    juce::Font font (face);
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
#endif
}

juce::Font Fonts::sans (float height, bool bold, float kerning) const
{
    return makeFont (typeface (bold ? Face::sansBold : Face::sansRegular), height, kerning);
}

juce::Font Fonts::grotesk (float height, bool bold, float kerning) const
{
    return makeFont (typeface (bold ? Face::groteskBold : Face::groteskMedium), height, kerning);
}

} // namespace tnui

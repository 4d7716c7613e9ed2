// The embedded fonts: the resource table, the typefaces it makes, and glyph
// coverage of every text the editor draws in the text face.

#include "UiTestSupport.h"

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "ui/Fonts.h"
#include "ui/HintBar.h"
#include "ui/Hints.h"
#include "ui/Product.h"

#include <TnFontData.h>

#include <cstring>
#include <set>

namespace
{

struct Resource
{
    const char* name;
    const char* file;
};

constexpr Resource kResources[] = {
    { "NotoSansJPRegular_ttf", "NotoSansJP-Regular.ttf" },
    { "NotoSansJPBold_ttf", "NotoSansJP-Bold.ttf" },
    { "SpaceGroteskMedium_ttf", "SpaceGrotesk-Medium.ttf" },
    { "SpaceGroteskBold_ttf", "SpaceGrotesk-Bold.ttf" },
};

TEST (FontResources, TableHoldsTheCommittedFilesInOrder)
{
    ASSERT_EQ (TnFontData::namedResourceListSize, 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto& expected = kResources[i];
        SCOPED_TRACE (expected.name);
        EXPECT_STREQ (TnFontData::namedResourceList[i], expected.name);
        EXPECT_STREQ (TnFontData::originalFilenames[i], expected.file);
        EXPECT_STREQ (TnFontData::getNamedResourceOriginalFilename (expected.name), expected.file);

        int size = -1;
        const char* data = TnFontData::getNamedResource (expected.name, size);
        ASSERT_NE (data, nullptr);

        juce::MemoryBlock committed;
        ASSERT_TRUE (tnui::test::fontsFolder().getChildFile (expected.file).loadFileAsData (committed));
        ASSERT_EQ ((size_t) size, committed.getSize());
        EXPECT_EQ (std::memcmp (data, committed.getData(), committed.getSize()), 0);
    }
}

TEST (FontResources, LookupOfNullEmptyOrUnknownNamesFindsNothing)
{
    const char* const names[] = { nullptr, "", "NotoSansJPRegular", "notosansjpregular_ttf",
                                  "SpaceGroteskBold_ttf ", "NotoSansJP-Regular.ttf" };

    for (const char* name : names)
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = 123;
        EXPECT_EQ (TnFontData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);

        if (name != nullptr)
        {
            EXPECT_EQ (TnFontData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

TEST (FontProvider, TypefacesCarryTheirFamilyAndStyle)
{
    using Face = tnui::Fonts::Face;
    struct Case
    {
        Face face;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        { Face::sansRegular, "Noto Sans JP", "Regular" },
        { Face::sansBold, "Noto Sans JP", "Bold" },
        { Face::groteskMedium, "Space Grotesk", "Medium" },
        { Face::groteskBold, "Space Grotesk", "Bold" },
    };

    auto& fonts = tnui::Fonts::get();
    EXPECT_EQ (&fonts, &tnui::Fonts::get());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.family) + " " + c.style);
        const auto typeface = fonts.typeface (c.face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
    }

    // Fonts are built from those very typefaces, at the asked height and spacing.
    struct FontCase
    {
        juce::Font font;
        Face face;
    };
    const FontCase fontCases[] = {
        { fonts.sans (11.5f, false, 0.14f), Face::sansRegular },
        { fonts.sans (11.5f, true, 0.14f), Face::sansBold },
        { fonts.grotesk (11.5f, false, 0.14f), Face::groteskMedium },
        { fonts.grotesk (11.5f, true, 0.14f), Face::groteskBold },
    };
    for (const auto& c : fontCases)
    {
        EXPECT_EQ (c.font.getTypefacePtr(), fonts.typeface (c.face));
        EXPECT_FLOAT_EQ (c.font.getHeight(), 11.5f);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), 0.14f);
    }
}

//==============================================================================
/** The typeface's glyph for one character and that glyph's outline and advance. */
struct GlyphOf
{
    int glyph = -1;
    float advance = 0.0f;
    juce::Path outline;
};

GlyphOf glyphOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    GlyphOf result;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
#if JUCE_MAJOR_VERSION >= 8
    typeface.getGlyphPositions (juce::TypefaceMetricsKind::legacy, juce::String::charToString (c), glyphs, offsets);
#else
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
#endif
    if (glyphs.size() != 1)
        return result;

    result.glyph = glyphs[0];
    result.advance = offsets[1];
#if JUCE_MAJOR_VERSION >= 8
    typeface.getOutlineForGlyph (juce::TypefaceMetricsKind::legacy, result.glyph, result.outline);
#else
    typeface.getOutlineForGlyph (result.glyph, result.outline);
#endif
    return result;
}

/** Whether `typeface` draws `c` with a glyph of its own rather than the box of
    its missing-glyph outline (for blanks: with an empty outline). */
bool hasGlyph (juce::Typeface& typeface, juce::juce_wchar c, const juce::Path& missingGlyph)
{
    const auto g = glyphOf (typeface, c);
    if (g.glyph < 0)
        return false;

    const bool blank = c == ' ' || c == 0xA0 || c == 0x3000; // the spaces the texts use
    if (blank)
        return g.outline.isEmpty() && g.advance > 0.0f;
    return ! g.outline.isEmpty() && g.outline.toString() != missingGlyph.toString();
}

juce::Path missingGlyphOutline (juce::Typeface& typeface)
{
    return glyphOf (typeface, 0xE000).outline; // private use: never in the font
}

/** Every text the editor draws in the text face: the control guide's texts
    (the list the subsets are made from), the parameters' names and choices,
    and the fixed texts of the panels and widgets. */
juce::StringArray editorTexts()
{
    juce::StringArray texts;
    texts.addLines (tnui::test::fontsFolder().getChildFile ("guide-texts.txt").loadFileAsString());

    TavrinMorvexProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        texts.add (parameter->getName (200));
        texts.addArray (parameter->getAllValueStrings());
    }

    texts.addArray ({ "BYPASS", "WET KILL", "DOPPLER-FREE", "WALL SNAP", "TEMPO SYNC", "LINK ALL", "LFE BYPASS",
                      "CHANNELS", "TAPS", "PARTICLES", "A", "B", "COPY", "DETAIL", "COMPACT", "EN", "JP",
                      "GUIDE ON", "GUIDE OFF", "TAVRIN PLUGINS", "TAVRIN", "SPATIAL AUDIO TOOLS",
                      "Factory preset", "Recall the A setting", "Recall the B setting" });
    // The preset menu's notices in Japanese.
    for (const auto* notice : { " は読み込めません：", "プリセットフォルダを作れません：",
                                "設定はこのウィンドウでは有効ですが、ファイルに書き込めません：",
                                "Presets keep Mix：プリセットを選んでも Mix はそのままです。", "プリセットが Mix も設定します。",
                                " をセーブしました：", "\u201c\u201d" })
        texts.add (juce::String::fromUTF8 (notice));
    // The names the echogram gives its echoes in the hint bar, and its title.
    for (const auto* name : { "タップ 3 · 750 ms · −9.5 dB · Rss", "チャンネル 5", "パーティクル（2 回）（大まかな値） · 480–1120 ms",
                              "12 echoes above −60 dB · last at 2400 ms · 1 pass estimated" })
        texts.add (juce::String::fromUTF8 (name));
    texts.add (tnui::delayProduct().subtitle);
    texts.add (tnui::HintBar::guideOffText (false));
    texts.add (tnui::HintBar::guideOffText (true));

    // The control guide's own tables, and the tooltips made from them.
    for (const auto& row : tnui::kMorvexHints)
        texts.addArray ({ juce::String::fromUTF8 (row.english), juce::String::fromUTF8 (row.japanese) });
    for (const auto& row : tnui::kChannelHintKinds)
        texts.addArray ({ juce::String::fromUTF8 (row.english), juce::String::fromUTF8 (row.japanese) });
    for (const auto& row : tnui::kTapHintKinds)
        texts.addArray ({ juce::String::fromUTF8 (row.english), juce::String::fromUTF8 (row.japanese) });
    for (const auto gestures : { TavrinMorvexEditor::Gestures::knob, TavrinMorvexEditor::Gestures::toggle,
                                 TavrinMorvexEditor::Gestures::segment, TavrinMorvexEditor::Gestures::list })
        texts.add (TavrinMorvexEditor::gestureLine (gestures, true));
    return texts;
}

TEST (FontProvider, TextFaceHasAGlyphForEveryCharacterTheEditorDraws)
{
    std::set<juce::juce_wchar> characters;
    for (const auto& text : editorTexts())
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            characters.insert (p.getAndAdvance());

    // The guide's Japanese is there, so the list is the real one.
    ASSERT_GT (characters.size(), 300u);
    ASSERT_EQ (characters.count (0x8AAC), 1u); // 説

    for (const auto face : { tnui::Fonts::Face::sansRegular, tnui::Fonts::Face::sansBold })
    {
        auto typeface = tnui::Fonts::get().typeface (face);
        ASSERT_NE (typeface, nullptr);
        const auto missing = missingGlyphOutline (*typeface);

        // The check can fail: the missing-glyph box is drawn, and a character
        // outside the subset is told apart from one inside it.
        ASSERT_FALSE (missing.isEmpty());
        ASSERT_FALSE (hasGlyph (*typeface, 0x9B31, missing)); // 鬱, not in the subset
        ASSERT_TRUE (hasGlyph (*typeface, 'A', missing));

        juce::String absent;
        for (const auto c : characters)
            if (! hasGlyph (*typeface, c, missing))
                absent << juce::String::charToString (c) << " (U+" << juce::String::toHexString ((int) c) << ") ";

        EXPECT_TRUE (absent.isEmpty()) << typeface->getName() << " " << typeface->getStyle() << " lacks " << absent;
    }
}

TEST (FontProvider, DisplayFaceHasAGlyphForEveryPrintableAsciiCharacter)
{
    for (const auto face : { tnui::Fonts::Face::groteskMedium, tnui::Fonts::Face::groteskBold })
    {
        auto typeface = tnui::Fonts::get().typeface (face);
        ASSERT_NE (typeface, nullptr);
        const auto missing = missingGlyphOutline (*typeface);

        juce::String absent;
        for (juce::juce_wchar c = 0x20; c < 0x7F; ++c)
            if (! hasGlyph (*typeface, c, missing))
                absent << juce::String::charToString (c);

        EXPECT_TRUE (absent.isEmpty()) << typeface->getName() << " " << typeface->getStyle() << " lacks " << absent;
    }
}

} // namespace

#pragma once

// A graphics context that draws nothing and records what a painter asks for:
// every text with its line box, font and colour, and every filled shape with
// its bounds and colour, in device coordinates. Tests check from it what is
// drawn where without comparing pixels of rendered fonts.

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace tnui::test
{

/** One text as a painter's drawText produced it (glyphs of one font and
    colour on one baseline; the spaces between words are restored). */
struct RecordedText
{
    juce::String text;
    juce::Rectangle<float> box;   ///< pen start to pen end, baseline - ascent to baseline + descent
    juce::Colour colour;
    juce::Font font;
};

/** One filled area: a rectangle, a rectangle list or a path (strokes arrive
    as the filled outline of the stroke). */
struct RecordedShape
{
    juce::Rectangle<float> bounds;
    juce::Colour colour;
    bool rectangle = false;   ///< filled as a rectangle, not as a path
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> bounds = { 0, 0, 4096, 4096 })
    {
        stack.push_back ({ {}, bounds, juce::FillType (juce::Colours::black), juce::Font() });
    }

    std::vector<RecordedText> texts;
    std::vector<RecordedShape> shapes;

    /** `text` with every run of spaces made one space: the spaces restored
        from glyph positions are exact only up to such runs. */
    static juce::String squashed (const juce::String& text)
    {
        juce::String out;
        for (auto c : text.trim())
            if (c != ' ' || ! out.endsWithChar (' '))
                out << juce::String::charToString (c);
        return out;
    }

    /** Texts that read `text` (runs of spaces counting as one). */
    std::vector<RecordedText> textsEqualTo (const juce::String& text) const
    {
        std::vector<RecordedText> found;
        for (const auto& t : texts)
            if (squashed (t.text) == squashed (text))
                found.push_back (t);
        return found;
    }

    /** The first text that reads `text`, or null. */
    const RecordedText* find (const juce::String& text) const
    {
        for (const auto& t : texts)
            if (squashed (t.text) == squashed (text))
                return &t;
        return nullptr;
    }

    /** The first text starting with `prefix`, or null. */
    const RecordedText* findStartingWith (const juce::String& prefix) const
    {
        for (const auto& t : texts)
            if (squashed (t.text).startsWith (squashed (prefix)))
                return &t;
        return nullptr;
    }

    /** Every text, one per line, for failure messages. */
    juce::String allTexts() const
    {
        juce::String out;
        for (const auto& t : texts)
            out << "  \"" << t.text << "\" at " << t.box.toString() << "\n";
        return out;
    }

    //==============================================================================
    bool isVectorDevice() const override { return false; }

    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y)); }
    void addTransform (const juce::AffineTransform& t) override { top().transform = t.followedBy (top().transform); endRun(); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }

    bool clipToRectangle (const juce::Rectangle<int>& r) override
    {
        top().clip = top().clip.getIntersection (toDevice (r.toFloat()).getSmallestIntegerContainer());
        return ! top().clip.isEmpty();
    }
    bool clipToRectangleList (const juce::RectangleList<int>& list) override { return clipToRectangle (list.getBounds()); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        clipToRectangle (p.getBoundsTransformed (t).getSmallestIntegerContainer());
    }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override
    {
        return top().clip.intersects (toDevice (r.toFloat()).getSmallestIntegerContainer());
    }
    juce::Rectangle<int> getClipBounds() const override
    {
        return top().clip.toFloat().transformedBy (top().transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return top().clip.isEmpty(); }

    void saveState() override { stack.push_back (top()); }
    void restoreState() override
    {
        if (stack.size() > 1)
            stack.pop_back();
        endRun();
    }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}

    //==============================================================================
    // As the framework's renderers do: the opacity is the fill's own.
    void setFill (const juce::FillType& fill) override { top().fill = fill; }
    void setOpacity (float opacity) override { top().fill.setOpacity (opacity); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>& r, bool) override { addShape (toDevice (r.toFloat()), true); }
    void fillRect (const juce::Rectangle<float>& r) override { addShape (toDevice (r), true); }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            addShape (toDevice (r), true);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        addShape (p.getBoundsTransformed (t.followedBy (top().transform)), false);
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        addShape (image.getBounds().toFloat().transformedBy (t.followedBy (top().transform)), false);
    }
    void drawLine (const juce::Line<float>& line) override
    {
        addShape (toDevice (juce::Rectangle<float> (line.getStart(), line.getEnd())), false);
    }

    void setFont (const juce::Font& f) override { top().font = f; }
    const juce::Font& getFont() override { return top().font; }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& font = top().font;
        const auto at = juce::Point<float>().transformedBy (t.followedBy (top().transform));
        const auto c = characterOf (font, glyph);
        const auto advance = font.getStringWidthFloat (juce::String::charToString (c));
        const auto colour = currentColour();

        const bool continues = inRun && ! texts.empty() && texts.back().font == font && texts.back().colour == colour
                               && std::abs (runBaseline - at.y) < 0.01f && at.x >= runPenX - 0.5f;
        const auto space = font.getStringWidthFloat (" ");
        const auto gap = at.x - runPenX;

        if (continues && gap < 4.5f * space)
        {
            auto& text = texts.back();
            for (int n = juce::roundToInt (gap / space); n > 0; --n)
                text.text << ' ';
            text.text << juce::String::charToString (c);
            text.box.setRight (at.x + advance);
        }
        else
        {
            RecordedText text;
            text.text = juce::String::charToString (c);
            text.box = { at.x, at.y - font.getAscent(), advance, font.getHeight() };
            text.colour = colour;
            text.font = font;
            texts.push_back (text);
        }

        inRun = true;
        runBaseline = at.y;
        runPenX = at.x + advance;
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip;
        juce::FillType fill;
        juce::Font font;
    };

    std::vector<State> stack;
    bool inRun = false;
    float runBaseline = 0.0f, runPenX = 0.0f;
    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> characters;

    State& top() { return stack.back(); }
    const State& top() const { return stack.back(); }

    juce::Colour currentColour() const
    {
        const auto& fill = top().fill;
        return fill.isGradient() ? fill.gradient->getColour (0).withMultipliedAlpha (fill.getOpacity()) : fill.colour;
    }
    juce::Rectangle<float> toDevice (juce::Rectangle<float> r) const { return r.transformedBy (top().transform); }
    void endRun() { inRun = false; }

    void addShape (juce::Rectangle<float> bounds, bool rectangle)
    {
        endRun();
        shapes.push_back ({ bounds, currentColour(), rectangle });
    }

    /** The character a glyph of `font`'s typeface stands for ('?' when none of
        the characters the editor writes maps to it). */
    juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        auto typeface = font.getTypefacePtr();
        auto& table = characters[typeface.get()];
        if (table.empty() && typeface != nullptr)
        {
            juce::String candidates;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                candidates << juce::String::charToString (c);
            candidates << juce::String::fromUTF8 ("°·−…×");

            for (auto c : candidates)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
                if (glyphs.size() == 1 && table.count (glyphs[0]) == 0)
                    table[glyphs[0]] = c;
            }
        }

        const auto found = table.find (glyph);
        return found != table.end() ? found->second : (juce::juce_wchar) '?';
    }
};

} // namespace tnui::test

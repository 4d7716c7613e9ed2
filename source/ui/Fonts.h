#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tnui
{

/** The font provider: the four embedded typefaces (Noto Sans JP Regular and
    Bold, Space Grotesk Medium and Bold), loaded once from the resource table
    and shared by every editor of the process. Fonts are cheap values built
    from the cached typefaces on every paint call.

    It goes when the framework shuts down (with the framework's own font
    caches, when the last plug-in instance of the process closes), not at
    program exit: the typefaces must not outlive the framework that made them. */
class Fonts : private juce::DeletedAtShutdown
{
public:
    /** The embedded faces, in loading order. */
    enum class Face
    {
        sansRegular,
        sansBold,
        groteskMedium,
        groteskBold
    };

    /** The single provider, created on first use (thread-safe). Any thread;
        fonts are used on the message thread. */
    static Fonts& get();

    ~Fonts() override;

    /** The text face (Noto Sans JP, Latin and Japanese) at `height` pixels,
        with `kerning` extra spacing as a proportion of the height. */
    juce::Font sans (float height, bool bold = false, float kerning = 0.0f) const;

    /** The display face (Space Grotesk; Medium, or Bold if `bold`) for button
        labels, numbers and titles; same parameters as `sans`. */
    juce::Font grotesk (float height, bool bold = false, float kerning = 0.0f) const;

    /** One of the cached typefaces; never null for an intact resource table. */
    juce::Typeface::Ptr typeface (Face face) const;

private:
    Fonts();

    static juce::Font makeFont (const juce::Typeface::Ptr& face, float height, float kerning);

    std::array<juce::Typeface::Ptr, 4> typefaces;

    friend juce::SingletonHolder<Fonts, juce::CriticalSection, false>;
    JUCE_DECLARE_SINGLETON (Fonts, false)
    JUCE_DECLARE_NON_COPYABLE (Fonts)
};

} // namespace tnui

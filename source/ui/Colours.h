#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnui
{

/** The editor's palette. Every pixel of the window is drawn in these colours
    (and alpha variants of them). Constants; any thread. */
struct Colours
{
    static inline const juce::Colour cream { 0xFFF2EEE2u };  ///< light background, text on dark fills
    static inline const juce::Colour ink { 0xFF23211Eu };    ///< near-black text, outlines, active fills
    static inline const juce::Colour paper { 0xFFE6E4DFu };  ///< the editor window's own background
    static inline const juce::Colour mute { 0xFF3D3A35u };   ///< captions, secondary and disabled text
    static inline const juce::Colour hair { 0xFFCFCBC2u };   ///< hairlines, disabled outlines
    static inline const juce::Colour delay { 0xFF6B5B75u };  ///< the product's accent colour (muted plum)
};

/** Paint roles: a widget's role is the string stored under `property` in its
    component properties. Only "accent" and "danger" change the painting; an
    absent property means "ink", and any other string paints like "ink". */
namespace Roles
{
    inline constexpr const char* property = "tnRole";
    inline constexpr const char* ink = "ink";
    inline constexpr const char* accent = "accent";
    inline constexpr const char* danger = "danger";

    /** True for the roles whose active state is drawn in the accent colour. */
    inline bool usesAccent (const juce::String& role)
    {
        return role == accent || role == danger;
    }
} // namespace Roles

} // namespace tnui

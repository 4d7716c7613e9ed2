#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tnmx::test
{

/** The colour the X server shows at a point of its screen (what the user
    sees, not what a component would paint now); none without a display.
    Message thread or any: it opens a connection of its own. */
std::optional<juce::Colour> screenPixel (juce::Point<int> screenPoint);

} // namespace tnmx::test

/*
 * Reads one pixel of the X root window over a connection opened for each call, and scales its
 * colour fields to 8 bits.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tnmx::test
{
namespace
{
// The 8 bits of a channel under `mask`, for a true-colour visual.
juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
{
    // With no bit set, the loop below would have nothing to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto maximum = mask >> shift;
    // Mask 0xF800 gives shift 11 and maximum 31, so a field of 16 becomes 131 and 31 becomes 255.
    return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
}
} // namespace

std::optional<juce::Colour> screenPixel (juce::Point<int> p)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    std::optional<juce::Colour> colour;
    const auto root = DefaultRootWindow (display);
    // A null image leaves the colour empty, and the display is still closed.
    if (auto* image = XGetImage (display, root, p.x, p.y, 1, 1, AllPlanes, ZPixmap))
    {
        const auto pixel = XGetPixel (image, 0, 0);
        const auto* visual = DefaultVisual (display, DefaultScreen (display));
        colour = juce::Colour (channelOf (pixel, visual->red_mask), channelOf (pixel, visual->green_mask),
                               channelOf (pixel, visual->blue_mask));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return colour;
}

} // namespace tnmx::test

#pragma once

// Helpers for the UI suites: headless rendering into images, pixel
// comparisons, synthetic mouse events, and the folder the snapshots go to.

#include "ui/Colours.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace tnui::test
{

/** The build folder: the nearest folder above the test runner that holds
    CMakeCache.txt (the runner's own folder when there is none). */
inline juce::File buildFolder()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (auto dir = exe.getParentDirectory(); dir != dir.getParentDirectory(); dir = dir.getParentDirectory())
        if (dir.getChildFile ("CMakeCache.txt").existsAsFile())
            return dir;
    return exe.getParentDirectory();
}

/** Where the PNG snapshots of the UI suites are written. */
inline juce::File snapshotFolder()
{
    auto dir = buildFolder().getChildFile ("ui-snapshots");
    dir.createDirectory();
    return dir;
}

/** Writes `image` as ui-snapshots/<name>.png; fails the test if it cannot. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out)) << file.getFullPathName();
}

/** The repository's resources/fonts folder, found from the tests' fixture
    folder (a path the build gives whole; __FILE__ may be relative, as under a
    compiler cache that rewrites paths). */
inline juce::File fontsFolder()
{
    return juce::File (MORVEX_FIXTURE_DIR).getParentDirectory().getParentDirectory()
        .getChildFile ("resources").getChildFile ("fonts");
}

/** A blank opaque image of the given size in `background`. */
inline juce::Image blankImage (int width, int height, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

/** The largest difference of one colour channel (alpha included). */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** Checks one pixel against an expected colour within `tolerance` per channel. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** A mouse event on `component` from the main mouse source. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> downPosition, juce::ModifierKeys mods,
                                    int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, dragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButtonShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

/** Paints `component` (and its children) through `look` onto `background`,
    headless, as a component snapshot does. */
inline juce::Image snapshot (juce::Component& component, juce::LookAndFeel& look,
                             juce::Colour background = Colours::paper)
{
    component.setLookAndFeel (&look);
    auto image = blankImage (component.getWidth(), component.getHeight(), background);
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }
    component.setLookAndFeel (nullptr);
    return image;
}

} // namespace tnui::test

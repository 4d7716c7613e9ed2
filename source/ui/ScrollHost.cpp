/*
 * Paints an opaque cream page and sizes it inside a viewport. setContentSize() and a change of the
 * host's size both lead to ScrollHost::resized(), which fits the viewport to the host and then the
 * page to the larger of content and visible area.
 */
#include "ScrollHost.h"

#include "Colours.h"

namespace tnui
{

ScrollPage::ScrollPage()
{
    setOpaque (true);
}

void ScrollPage::paint (juce::Graphics& g)
{
    g.fillAll (Colours::cream);

    if (onPaint != nullptr)
        onPaint (g);
}

//==============================================================================
ScrollHost::ScrollHost()
{
    viewport.setViewedComponent (&scrollPage, false);
    viewport.setScrollBarsShown (true, true, true, false);
    viewport.setScrollBarThickness (kScrollBarThickness);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (viewport);
}

ScrollHost::~ScrollHost() = default;

void ScrollHost::setContentSize (int width, int height)
{
    contentSize = { width, height };
    resized();
}

void ScrollHost::resized()
{
    viewport.setBounds (getLocalBounds());

    const int vw = viewport.getWidth();
    const int vh = viewport.getHeight();
    const int cw = contentSize.x;
    const int ch = contentSize.y;

    // A scroll bar in one direction takes 10 pixels from the other.
    const int width = juce::jmax (cw, ch > vh ? vw - kScrollBarThickness : vw);
    // For example, a 1000 x 500 content in an 800 x 600 viewport needs a horizontal bar, so the
    // page becomes 1000 x 590.
    const int height = juce::jmax (ch, cw > vw ? vh - kScrollBarThickness : vh);
    scrollPage.setSize (width, height);
}

} // namespace tnui

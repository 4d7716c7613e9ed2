#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnui
{

/** The opaque page every control sits on: cream, then whatever `onPaint`
    draws. Message thread. */
class ScrollPage : public juce::Component
{
public:
    ScrollPage();

    void paint (juce::Graphics&) override;

    std::function<void (juce::Graphics&)> onPaint;  ///< the editor's page painter; may be empty

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollPage)
};

//==============================================================================
/** Shows the fixed-size page through a viewport, so that a window smaller
    than the content scrolls (10-pixel scroll bars, shown when needed; the
    wheel scrolls vertically even without a bar; no drag-scrolling). The page
    always fills the visible area and is never smaller than the content.
    Message thread. */
class ScrollHost : public juce::Component
{
public:
    ScrollHost();
    ~ScrollHost() override;

    /** The page's minimum size; lays out again. */
    void setContentSize (int width, int height);

    static constexpr int kScrollBarThickness = 10;

    //==============================================================================
    void resized() override;

    //==============================================================================
    ScrollPage scrollPage;            ///< declared first: the viewport shows it without owning it
    juce::Viewport viewport;
    juce::Point<int> contentSize;     ///< (width, height)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollHost)
};

} // namespace tnui

// The segment row's focus rule in a real window on an X server, with clicks
// that arrive as X events, the way a user's do. It needs a display of its
// own: ctest runs it under Xvfb (ui.segment-focus-on-xvfb, which sets
// TNMX_XVFB); the headless run skips it, and so does any run on a desktop.

#include "UiTestSupport.h"

#include "PluginProcessor.h"
#include "support/MessageLoop.h"
#include "ui/ChoiceSegment.h"

#include <X11/Xlib.h>

#include <type_traits>

namespace
{

/** A second client of the X server: it takes the focus away from the
    plug-in's window and clicks into it, as the desktop and the mouse would. */
class XClient
{
public:
    XClient() : display (XOpenDisplay (nullptr))
    {
        // Xvfb runs no window manager, so the framework's queries of window
        // manager properties fail; Xlib's default handler would end the run.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
    ~XClient()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    void focusNothing()
    {
        XSetInputFocus (display, None, RevertToNone, CurrentTime);
        XSync (display, False);
    }

    /** The pointer arrives at (x, y) in `window`; a press and a release follow. */
    void click (Window window, int x, int y)
    {
        const auto send = [&] (int type, long mask, auto XEvent::*member, unsigned int state = 0)
        {
            XEvent event {};
            auto& e = event.*member;
            e.type = type;
            e.display = display;
            e.window = window;
            e.root = DefaultRootWindow (display);
            e.time = CurrentTime;
            e.x = e.x_root = x;
            e.y = e.y_root = y;
            e.state = state;
            e.same_screen = True;
            if constexpr (std::is_same_v<std::decay_t<decltype (e)>, XButtonEvent>)
                e.button = Button1;
            XSendEvent (display, window, False, mask, &event);
            XSync (display, False);
        };
        send (MotionNotify, PointerMotionMask, &XEvent::xmotion);
        send (ButtonPress, ButtonPressMask, &XEvent::xbutton);
        send (ButtonRelease, ButtonReleaseMask, &XEvent::xbutton, Button1Mask);
    }

private:
    Display* display;
};

/** A window of the plug-in's own, as the Standalone's. */
struct OwnWindow : juce::TopLevelWindow
{
    OwnWindow() : juce::TopLevelWindow ("Morvex", true) {}
    void paint (juce::Graphics& g) override { g.fillAll (tnui::Colours::cream); }
};

/** A "motionType" row on screen, and a second X client to click it. */
class SegmentFocusOnXvfb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("TNMX_XVFB", {}).isEmpty())
            GTEST_SKIP() << "runs under Xvfb only (ctest: ui.segment-focus-on-xvfb)";
        ASSERT_TRUE (desktop.isOpen());
    }

    /** Shows the row and returns the peer of its window. */
    juce::ComponentPeer* show (juce::Component& window)
    {
        window.setVisible (true);
        tnmx::test::runMessageLoopFor (300);
        native = window.getPeer() != nullptr ? (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle() : 0;
        return window.getPeer();
    }

    void clickSegment (int index)
    {
        const auto centre = row.buttons[index]->getBounds().getCentre();
        desktop.click (native, centre.x, centre.y);
        tnmx::test::runMessageLoopFor (150);
    }

    int choice() { return (int) processor.getValueTreeState().getRawParameterValue ("motionType")->load(); }

    XClient desktop;
    TavrinMorvexProcessor processor;
    tnui::ChoiceSegment row { processor.getValueTreeState(), "motionType", {} };
    Window native = 0;
};

TEST_F (SegmentFocusOnXvfb, OnlyThePressThatActivatesTheWindowIsRefused)
{
    OwnWindow window;
    row.setBounds (0, 0, 296, 26);
    window.addAndMakeVisible (row);
    window.setBounds (40, 40, 296, 26);
    auto* peer = show (window);
    ASSERT_NE (peer, nullptr);

    // The window has been in front once, then the user went elsewhere.
    peer->grabFocus();
    tnmx::test::runMessageLoopFor (200);
    ASSERT_TRUE (peer->isFocused());
    desktop.focusNothing();
    tnmx::test::runMessageLoopFor (200);
    ASSERT_FALSE (peer->isFocused() && juce::Process::isForegroundProcess());

    // The press that brings the window forward selects nothing.
    clickSegment (2);
    EXPECT_EQ (choice(), 0);
    EXPECT_TRUE (peer->isFocused() && juce::Process::isForegroundProcess());

    // Every later press in the focused window acts, however soon.
    clickSegment (2);
    EXPECT_EQ (choice(), 2);
    clickSegment (4);
    EXPECT_EQ (choice(), 4);
    window.removeChildComponent (&row);
}

// Embedded in a host's window, the row may never get the keyboard focus (the
// host keeps it): every click acts all the same.
TEST_F (SegmentFocusOnXvfb, AnEmbeddedRowThatNeverHasTheFocusTakesEveryClick)
{
    row.setBounds (40, 40, 296, 26);
    row.addToDesktop (0);   // a plain view on a native window, as a host embeds one
    auto* peer = show (row);
    ASSERT_NE (peer, nullptr);

    for (const int index : { 3, 1, 5 })
    {
        desktop.focusNothing();
        tnmx::test::runMessageLoopFor (100);
        ASSERT_FALSE (peer->isFocused());
        clickSegment (index);
        EXPECT_EQ (choice(), index);
    }
    row.removeFromDesktop();
}

} // namespace

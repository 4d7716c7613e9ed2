// The segment row's focus rule in a real window on an X server, with clicks
// that arrive as X events, the way a user's do. It needs a display of its
// own: ctest runs it under Xvfb (ui.segment-focus-on-xvfb, which sets
// TNMX_XVFB); the headless run skips it, and so does any run on a desktop.

#include "UiTestSupport.h"

#include "PluginProcessor.h"
#include "support/MessageLoop.h"
#include "ui/ChoiceSegment.h"

#include <X11/Xlib.h>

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
        XEvent motion {};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.display = display;
        motion.xmotion.window = window;
        motion.xmotion.root = DefaultRootWindow (display);
        motion.xmotion.time = CurrentTime;
        motion.xmotion.x = motion.xmotion.x_root = x;
        motion.xmotion.y = motion.xmotion.y_root = y;
        motion.xmotion.same_screen = True;
        XSendEvent (display, window, False, PointerMotionMask, &motion);
        XSync (display, False);

        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.time = CurrentTime;
            event.xbutton.x = event.xbutton.x_root = x;
            event.xbutton.y = event.xbutton.y_root = y;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XSync (display, False);
    }

private:
    Display* display;
};

TEST (SegmentFocusOnXvfb, OnlyThePressThatActivatesTheWindowIsRefused)
{
    if (juce::SystemStats::getEnvironmentVariable ("TNMX_XVFB", {}).isEmpty())
        GTEST_SKIP() << "runs under Xvfb only (ctest: ui.segment-focus-on-xvfb)";

    XClient desktop;
    ASSERT_TRUE (desktop.isOpen());

    TavrinMorvexProcessor processor;
    auto& state = processor.getValueTreeState();
    tnui::ChoiceSegment row (state, "motionType", {});
    row.setBounds (0, 0, 296, 26);
    row.addToDesktop (0);
    row.setVisible (true);
    tnmx::test::runMessageLoopFor (300);
    auto* peer = row.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    // The window has been in front once, then the user went elsewhere.
    peer->grabFocus();
    tnmx::test::runMessageLoopFor (200);
    ASSERT_TRUE (peer->isFocused());
    desktop.focusNothing();
    tnmx::test::runMessageLoopFor (200);
    ASSERT_FALSE (peer->isFocused() && juce::Process::isForegroundProcess());

    const auto clickSegment = [&] (int index)
    {
        const auto centre = row.buttons[index]->getBounds().getCentre();
        desktop.click (window, centre.x, centre.y);
        tnmx::test::runMessageLoopFor (150);
    };
    const auto choice = [&] { return (int) state.getRawParameterValue ("motionType")->load(); };

    // The press that brings the window forward selects nothing.
    clickSegment (2);
    EXPECT_EQ (choice(), 0);
    EXPECT_TRUE (peer->isFocused() && juce::Process::isForegroundProcess());

    // Every later press in the focused window acts, however soon.
    clickSegment (2);
    EXPECT_EQ (choice(), 2);
    clickSegment (4);
    EXPECT_EQ (choice(), 4);

    row.removeFromDesktop();
}

} // namespace

// The editor in real native windows on an X server: clicks arrive as the
// window system delivers them (through the window's peer and the component
// tree), in a window of the editor's own and in a view embedded in a host's
// window that never takes the keyboard focus. Without a display (a plain test
// run) these tests skip; ctest runs them again under Xvfb.

#include "editor/EditorRig.h"

#include "editor/EditorGeometry.h"
#include "support/ScreenPixels.h"

#include <dlfcn.h>

namespace juce
{
// The framework's own step of its message loop (the Linux event loop): reads
// and dispatches one pending X or posted message. Modal loops are compiled
// out, so the tests pump with this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tnmx_test
{
namespace
{

bool haveDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** Inside a plug-in the host's X error handler is in charge, and the
    framework installs none of its own; without a window manager some of its
    window property requests fail harmlessly, which Xlib's default handler
    would turn into an exit. The tests ignore them as a host does. */
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

/** Another X client with a window of its own, as another application would
    be: giving its window the input focus takes the focus away from every
    window of this process. It also presses the mouse button through the
    server's test extension, so that the press reaches this process as real
    X events do. Xlib is reached the way the framework reaches it. */
class OtherApplication
{
public:
    OtherApplication()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;
        load (xtst, fakeButton, "XTestFakeButtonEvent");
        load (xtst, fakeKey, "XTestFakeKeyEvent");
        load (x11, keysymToKeycode, "XKeysymToKeycode");
        load (x11, warpPointer, "XWarpPointer");
        load (x11, openDisplay, "XOpenDisplay");
        load (x11, closeDisplay, "XCloseDisplay");
        load (x11, defaultRoot, "XDefaultRootWindow");
        load (x11, createWindow, "XCreateSimpleWindow");
        load (x11, mapWindow, "XMapRaised");
        load (x11, setFocus, "XSetInputFocus");
        load (x11, sync, "XSync");
        if (openDisplay == nullptr || closeDisplay == nullptr || defaultRoot == nullptr || createWindow == nullptr
            || mapWindow == nullptr || setFocus == nullptr || sync == nullptr || fakeButton == nullptr
            || warpPointer == nullptr || fakeKey == nullptr || keysymToKeycode == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display != nullptr)
        {
            window = createWindow (display, defaultRoot (display), 900, 500, 200, 100, 0, 0, 0);
            mapWindow (display, window);
            sync (display, 0);
        }
    }

    ~OtherApplication()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isOpen() const { return display != nullptr && window != 0; }

    /** Takes the input focus, as a click into another application does. */
    void takeFocus()
    {
        setFocus (display, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync (display, 0);
    }

    /** Moves the pointer to a screen point and clicks the left button there. */
    void clickAt (juce::Point<int> screen)
    {
        moveTo (screen);
        fakeButton (display, 1, 1, 0);
        fakeButton (display, 1, 0, 0);
        sync (display, 0);
    }

    /** Moves the pointer to a screen point, as the mouse does. */
    void moveTo (juce::Point<int> screen)
    {
        warpPointer (display, 0, defaultRoot (display), 0, 0, 0, 0, screen.x, screen.y);
        sync (display, 0);
    }

    /** X key symbols of the keys pressed below. */
    static constexpr unsigned long kTab = 0xff09, kEscape = 0xff1b, kUp = 0xff52;

    /** Presses and releases a key, which goes to the window with the focus. */
    void press (unsigned long keysym)
    {
        const auto code = keysymToKeycode (display, keysym);
        fakeKey (display, code, 1, 0);
        fakeKey (display, code, 0, 0);
        sync (display, 0);
    }

private:
    template <typename F>
    static void load (void* library, F& f, const char* name)
    {
        f = reinterpret_cast<F> (dlsym (library, name));
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    int (*fakeButton) (void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeKey) (void*, unsigned, int, unsigned long) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;
    int (*warpPointer) (void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int) = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*defaultRoot) (void*) = nullptr;
    unsigned long (*createWindow) (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*mapWindow) (void*, unsigned long) = nullptr;
    int (*setFocus) (void*, unsigned long, int, unsigned long) = nullptr;
    int (*sync) (void*, int) = nullptr;
};

/** Runs the message loop for `ms` milliseconds. */
void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

class EditorWindow : public EditorRig
{
protected:
    void SetUp() override
    {
        if (! haveDisplay() || ! x.isOpen())
            GTEST_SKIP() << "no X server";
        ignoreXErrors();
        EditorRig::SetUp();
    }

    /** A real click at page point `p`: the X server sends the press and
        release to whichever window is there, and the message loop hands them
        on as it does in a running application. */
    void click (juce::Point<int> p)
    {
        x.clickAt (editor->scrollHost.scrollPage.localPointToGlobal (p));
        pump (80);
    }

    /** Shows `content` in `window` (no native title bar) at `topLeft` on the
        screen and brings it to the front with the keyboard focus. */
    static void showFocused (juce::DocumentWindow& window, juce::Component& content, juce::Point<int> topLeft)
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (topLeft);
        window.addToDesktop();
        window.setVisible (true);
        pump (200);

        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        window.toFront (true);
        pump (300);
        ASSERT_TRUE (peer->isFocused());
    }

    OtherApplication x;
};

TEST_F (EditorWindow, EmbeddedViewThatNeverTakesTheFocusTakesClicks)
{
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    runAudio (2);
    auto& embedded = openEditor();
    embedded.setExpanded (true);
    embedded.choosePage (0);
    tick();

    // The host's window, and the editor attached to it as a plug-in wrapper does.
    juce::DocumentWindow host ("Host", juce::Colours::black, 0, false);
    host.setUsingNativeTitleBar (false);
    host.setBounds (20, 20, 1240, 860);
    host.addToDesktop();
    host.setVisible (true);
    pump (200);
    ASSERT_NE (host.getPeer(), nullptr);

    embedded.setTopLeftPosition (10, 30);
    embedded.addToDesktop (0, host.getPeer()->getNativeHandle());
    embedded.setVisible (true);
    pump (200);
    auto* peer = embedded.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_FALSE (peer->isFocused());

    // Every click acts, even when the focus is taken away again between them
    // (a host that keeps the keyboard focus for itself).
    for (int row : { 7, 2, 11 })
    {
        x.takeFocus();
        pump (100);
        click (EditorGeometry::channelRow (row, true).getCentre());
        EXPECT_EQ (embedded.selectedChannel, row);
        EXPECT_TRUE (embedded.channelControls[(size_t) row]->time->isVisible());
    }

    embedded.removeFromDesktop();
}

TEST_F (EditorWindow, OwnWindowTakesClicksOnlyWhileItHasTheFocus)
{
    auto& e = openEditor();
    e.choosePage (1);

    juce::DocumentWindow window ("Tavrin Morvex", tnui::Colours::paper, 0, false);
    ASSERT_NO_FATAL_FAILURE (showFocused (window, e, { 40, 40 }));
    ASSERT_TRUE (juce::Process::isForegroundProcess());

    // In the focused window every click acts, one after the other.
    for (int tap : { 10, 3, 15 })
    {
        click (EditorGeometry::tapCell (tap, false).getCentre());
        EXPECT_EQ (e.selectedTap, tap);
    }

    // Another application takes the focus: the next click only brings the
    // window back to the front, and the one after it acts.
    x.takeFocus();
    pump (300);
    ASSERT_FALSE (juce::Process::isForegroundProcess());

    click (EditorGeometry::tapCell (6, false).getCentre());
    EXPECT_EQ (e.selectedTap, 15);
    pump (300);
    click (EditorGeometry::tapCell (6, false).getCentre());
    EXPECT_EQ (e.selectedTap, 6);

    window.clearContentComponent();
}

TEST_F (EditorWindow, ModeSwitchPullsAWindowPartlyOffScreenBackInside)
{
    auto& e = openEditor();
    juce::DocumentWindow window ("Tavrin Morvex", tnui::Colours::paper, 0, false);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&e, true);
    window.addToDesktop();
    window.setVisible (true);
    pump (200);

    const auto room = e.screenRoomForWindow();
    ASSERT_LT (room.getWidth(), 100000) << "the X server's screen is the room";

    struct Case
    {
        juce::Point<int> dragTo; // where the user left the window
        bool detail;             // the mode switched to
    };
    const Case cases[] = {
        { { room.getRight() - 300, room.getBottom() - 200 }, true },  // off the right and the bottom
        { { room.getX() - 500, room.getY() - 300 }, false },          // off the left and the top
        { { room.getRight() - 100, room.getY() + 40 }, true },        // off the right only
    };

    for (const auto& c : cases)
    {
        window.setTopLeftPosition (c.dragTo);
        pump (50);
        e.setExpanded (c.detail);
        pump (50);

        const auto bounds = window.getBounds();
        SCOPED_TRACE (c.dragTo.toString() + " -> " + bounds.toString());
        EXPECT_EQ (e.getWidth(), TavrinMorvexEditor::windowSizeFor (room, e.contentWidth, e.contentHeight).x);
        EXPECT_TRUE (room.contains (bounds)); // the window of either size fits this screen
        // Pulled only as far as needed: an edge that was inside stays where it was.
        if (c.dragTo.y >= room.getY() && c.dragTo.y + bounds.getHeight() <= room.getBottom())
        {
            EXPECT_EQ (bounds.getY(), c.dragTo.y);
        }
    }

    window.clearContentComponent();
}

TEST_F (EditorWindow, AWindowWithATitleBarAndABannerFitsTheScreenWhole)
{
    // As the Standalone's window: a title bar, and a banner above the editor
    // that the window's content keeps around it.
    struct Content : juce::Component, juce::ComponentListener
    {
        explicit Content (juce::Component& e) : editorComponent (e)
        {
            addAndMakeVisible (editorComponent);
            editorComponent.addComponentListener (this);
            componentMovedOrResized (editorComponent, false, true);
        }
        ~Content() override { editorComponent.removeComponentListener (this); }
        void componentMovedOrResized (juce::Component&, bool, bool) override
        {
            setSize (editorComponent.getWidth(), editorComponent.getHeight() + kBanner);
        }
        void resized() override { editorComponent.setTopLeftPosition (0, kBanner); }

        const int kBanner = 120;
        juce::Component& editorComponent;
    };

    rig.processor.setUiExpanded (true);
    auto& e = openEditor();
    Content content (e);
    juce::DocumentWindow window ("Tavrin Morvex", tnui::Colours::paper, 0, false);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&content, true);
    window.addToDesktop();
    window.setVisible (true);
    pump (200);

    const auto room = e.screenRoomForWindow();
    ASSERT_LT (room.getHeight(), 1000) << "the X server's screen is the room";
    ASSERT_GT (window.getHeight() - e.getHeight(), content.kBanner);

    // On screen, the first ticks count the banner and the title bar; a mode
    // switch counts them from then on.
    for (int i = 0; i < 3; ++i)
    {
        e.timerCallback();
        pump (30);
    }
    for (bool detail : { true, false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        if (detail != e.expanded)
        {
            e.setExpanded (detail);
            pump (50);
        }
        EXPECT_TRUE (room.contains (window.getBounds())) << window.getBounds().toString() << " in " << room.toString();
        EXPECT_EQ (e.getHeight(), juce::jmin (detail ? 818 : 508, room.getHeight() - (window.getHeight() - e.getHeight())));
    }

    window.clearContentComponent();
}

/** The label under a knob that its value is typed into. */
juce::Label* valueBoxOf (tnui::Knob& knob)
{
    for (auto* child : knob.slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

/** A screen point inside a knob's hover halo, clear of the knob itself: at
    the bottom of the halo, in the gap of the knob's arc. */
juce::Point<int> haloProbe (tnui::Knob& knob)
{
    auto& slider = knob.slider;
    const auto halo = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds.toFloat().reduced (2.0f);
    return slider.localPointToGlobal (juce::Point<float> (halo.getCentreX(), halo.getBottom() - 3.0f)).roundToInt();
}

// A knob's halo goes with the mouse even while another knob's value is being
// typed into: the value box's text field is then modal and the framework
// sends the knob no exit. The steps of a user with real keys and pointer
// moves (click Air, Up three times, Tab into Low Cut's value, over to Low
// Cut, Escape, away), and the halo read back from the screen.
TEST_F (EditorWindow, AKnobsHaloLeavesWithTheMouseWhileAValueIsTyped)
{
    auto& e = openEditor();
    juce::DocumentWindow window ("Tavrin Morvex", tnui::Colours::paper, 0, false);
    ASSERT_NO_FATAL_FAILURE (showFocused (window, e, { 20, 20 }));

    const auto shows = [] (juce::Point<int> screen, juce::Colour expected)
    {
        const auto seen = tnmx::test::screenPixel (screen);
        return seen.has_value() && tnui::test::channelDistance (*seen, expected) <= 2;
    };

    for (const int zoom : { 100, 150 })
    {
        SCOPED_TRACE ("zoom " + juce::String (zoom) + " %");
        e.setZoom (zoom);
        pump (300);

        const auto away = e.scrollHost.scrollPage.localPointToGlobal (juce::Point<int> (700, 200));
        x.moveTo (away);
        pump (150);
        const auto air = haloProbe (e.airKnob);
        const auto lowCut = haloProbe (e.lowCutKnob);
        ASSERT_TRUE (shows (air, tnui::Colours::cream)) << air.toString();
        ASSERT_TRUE (shows (lowCut, tnui::Colours::cream)) << lowCut.toString();

        // Over Air its halo lights: the probe sees a halo where there is one.
        const auto airCentre = e.airKnob.slider.getScreenBounds().getCentre().withY (air.y - 20);
        x.clickAt (airCentre);
        pump (150);
        EXPECT_FALSE (shows (air, tnui::Colours::cream));

        const auto before = e.airKnob.slider.getValue();
        for (int i = 0; i < 3; ++i)
            x.press (OtherApplication::kUp);
        x.press (OtherApplication::kTab);
        pump (200);
        EXPECT_GT (e.airKnob.slider.getValue(), before);
        auto* lowCutBox = valueBoxOf (e.lowCutKnob);
        ASSERT_NE (lowCutBox, nullptr);
        ASSERT_TRUE (lowCutBox->isBeingEdited());

        x.moveTo (e.lowCutKnob.slider.getScreenBounds().getCentre().withY (lowCut.y - 20));
        pump (200);
        x.press (OtherApplication::kEscape);
        pump (200);
        EXPECT_FALSE (lowCutBox->isBeingEdited());
        x.moveTo (away);
        pump (300);

        EXPECT_TRUE (shows (air, tnui::Colours::cream)) << "Air's halo stays";
        EXPECT_TRUE (shows (lowCut, tnui::Colours::cream)) << "Low Cut's halo stays";
    }

    window.clearContentComponent();
}

} // namespace
} // namespace tnmx_test

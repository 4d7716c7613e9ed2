#pragma once

#include "editor/EchogramView.h"
#include "editor/LevelMeters.h"
#include "presets/PresetBrowser.h"
#include "engine/ChannelLayout.h"
#include "engine/EngineParameters.h"
#include "engine/Motion.h"
#include "engine/ParameterIds.h"
#include "engine/ParticleField.h"
#include "ui/BrandPanel.h"
#include "ui/ChoiceBox.h"
#include "ui/ChoiceSegment.h"
#include "ui/HintBar.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBox.h"
#include "ui/PromptPanel.h"
#include "ui/ScrollHost.h"
#include "ui/Toggle.h"
#include "ui/TopBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class TavrinMorvexProcessor;

/** The plug-in window. It builds the whole component tree once, lays it out
    at fixed page coordinates in one of two sizes (compact and detail), keeps
    the window on the screen, refreshes its view cache from the processor every
    33 ms and carries out the top-bar and page actions. Everything it shows is
    read back from the parameter tree, the processor's display state and its
    A/B slots, so it can be opened and closed any number of times.

    The code is split by concern: the shell (PluginEditor.cpp), the preset
    menu and its questions (PresetMenu.cpp), the per-page
    controls and selection (PageControls.cpp), the control guide
    (ControlGuide.cpp), the page painting (PagePainting.cpp), the orbit view
    (OrbitView.cpp) and the echogram that can take its place (EchogramView.cpp).
    Message thread. */
class TavrinMorvexEditor : public juce::AudioProcessorEditor,
                           public juce::Timer
{
public:
    explicit TavrinMorvexEditor (TavrinMorvexProcessor& processor);
    ~TavrinMorvexEditor() override;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    void resized() override;
    void timerCallback() override;

    //==============================================================================
    /** Switches between compact and detail mode (the DETAIL button): resizes
        the window to fit the screen and pulls it back inside it. */
    void setExpanded (bool shouldBeExpanded);

    //==============================================================================
    /** The zoom steps, in percent. */
    static constexpr std::array<int, 6> kZoomSteps { 75, 100, 125, 150, 175, 200 };
    /** The step nearest `percent`. */
    static int nearestZoomStep (int percent) noexcept;

    /** Scales the whole window (the page drawn as vectors) to zoom step
        `percent` (the nearest one), sizes the window for it and keeps it as
        the instance's zoom and the default of new ones. */
    void setZoom (int percent);
    int getZoom() const noexcept { return zoomPercent; }
    /** The zoom menu of the brand panel's right-click: every step, the current one ticked. */
    juce::PopupMenu zoomMenu();
    /** Ctrl + (or Ctrl =), Ctrl - and Ctrl 0: the next, the previous step and 100 %. */
    bool handleZoomKey (const juce::KeyPress&);
    /** The window size of zoom step `percent` in the current mode and screen. */
    juce::Point<int> windowSizeAtZoom (int percent) const;
    /** The zoom step whose window size is nearest `size` (the current one
        among steps of the same size). */
    int zoomStepForSize (juce::Point<int> size) const;

    /** The HEADPHONES toggle: switches the processor's headphone preview
        and tells the host that its state changed (the switch is no
        parameter, so the host would not know to save it). */
    void setHeadphonePreview (bool shouldBeOn);
    /** The toggle and the footer's badge as the processor's switch stands
        (a loaded state may have changed it); when it has just come on, the
        hint bar says what it does. Run by the view refresh. */
    void showHeadphonePreview();

    /** Visibility and bounds of the per-page controls. */
    void showCurrentPage();

    /** Shows in every bound control what the host changed from other threads
        (its automation arrives on the audio thread, and the controls only
        read the parameters here), copies the processor's display state into
        the view cache, follows "mode" and the A/B slot, and repaints. Run by
        the timer. */
    void refreshView();

    /** The screen area the window may use: the user area of the display under
        the mouse, or an unbounded area when there is no usable display. */
    juce::Rectangle<int> screenRoomForWindow() const;

    /** Control guide: tags `c` with hint id `id` and listens to the mouse on
        it and its children. */
    void attachHint (juce::Component& c, const juce::String& id);
    /** Puts the texts of hint `id` into the hint bar. */
    void showHint (const juce::String& id);
    /** Gives every hinted control its tooltip in the current language, or
        none while the guide is off. */
    void refreshHintTooltips();

    /** What a control does with the mouse, as its tooltip names it. */
    enum class Gestures
    {
        knob,    ///< fine drag, typed value, double-click default
        toggle,  ///< a click switches it
        segment, ///< a click chooses
        list,    ///< a click opens the list
        click    ///< a button: its text says what a click does
    };
    static Gestures gesturesOf (const juce::Component&);
    /** The gesture line of `gestures` in one language; empty for a button. */
    static juce::String gestureLine (Gestures gestures, bool inJapanese);
    /** The tooltip of hint `id`: its text, "  |  " and the control's own
        gestures, or either alone when the other is empty. */
    static juce::String tooltipFor (const juce::String& id, Gestures gestures, bool inJapanese);

    /** Draws everything on the page that is not a widget. */
    void paintPage (juce::Graphics&);
    /** Draws the orbit view with its top-left corner at `area`'s (358 x 256). */
    void paintOrbitView (juce::Graphics&, juce::Rectangle<int> area);
    /** Draws the level meters (EditorGeometry::meterArea): per bus channel its
        name, input and output bars on a dB scale with hold marks and clip
        marks, its wet share and its held output peak as a number. */
    void paintMeters (juce::Graphics&);
    /** The meters of a new editor: at rest, with the clip marks the last
        editor left lit and those of any peak over full scale since. */
    void startMeters();
    /** A page click on a meter's clip marks puts every clip mark out; true when it was on one. */
    bool clickMeters (juce::Point<int> pagePoint);

    /** Feeds the meters the peaks the audio thread held since the last frame;
        `seconds` is the time since then. Run by the view refresh. */
    void updateMeters (double seconds);

    /** Everything the page painting shows apart from the orbit view and the
        meters, as numbers: when it is unchanged, a frame only needs to redraw
        those two. */
    using PageKey = std::array<double, 256>;
    PageKey pageKey() const;

    /** The view refresh's repaint: the whole editor when the page key changed,
        else only the meters and, in detail mode, the orbit view, which look
        the same as a full repaint would. */
    void repaintWhatChanged();
    /** What the last view refresh asked to be repainted, in the editor's
        coordinates (empty when nothing). */
    juce::RectangleList<int> lastFrameRepaint;

    /** The parameter snapshot the engine takes (the host's tempo and link-all
        applied): the source of every time the page and the orbit view show. */
    tnmx::EngineParameters viewParameters() const;
    /** `viewParticles` built from the snapshot's particle parameters (as the
        orbit view clamps them); rebuilt only when they changed. */
    const tnmx::ParticleField& viewParticleField (const tnmx::EngineParameters& params);
    /** A delay time as the page prints it ("12.5 ms", "375 ms"). */
    static juce::String timeText (double ms);

    /** Dims every control whose value is not in force and shows the value in
        force in its value line: a delay time with tempo sync or wall snap on,
        or (link-all) a channel's other than the first; the division and feel
        rows without tempo sync or with wall snap; "bpm" while the host gives
        a tempo. Run by the
        view refresh and whenever the page changes. */
    void showValuesInForce();

    /** Names the tap routing lists' channels after the bus ("CH3 · C"), a
        channel the bus lacks "CH7 · not on this bus", and offers only the
        bus's own (a routing saved to another one still shows as such). Run
        when the bus changes. */
    void nameRoutingChoices();

    /** The label of bus channel `index`, or its number when the bus names none. */
    juce::String channelLabel (int index) const;
    /** The bus's layout name ("stereo", "7.1.4"), or "custom" for any other channel set. */
    juce::String layoutLabel() const;

    /** The focus rule of page clicks, so that a click that only activates the
        window selects nothing: a click acts while the window is active and
        has been for kActivationSettleMs, as seen by the timer and the clicks.
        A window of the editor's own is active while it has the keyboard focus
        and the process is in the foreground; a view embedded in a host's
        window, which may never get the focus, while the host is in front
        (on X11, always). Off screen every click acts. */
    bool clickMayAct();
    static constexpr double kActivationSettleMs = 200.0;

    //==============================================================================
    // The preset menu (PresetMenu.cpp).

    /** Item ids of the preset menu: factory preset i is kFactoryItem + i, the
        user's preset file k (as the browser lists them) kUserItem + k. */
    enum PresetMenuItem
    {
        kFactoryItem = 1,
        kUserItem = 100,
        kSaveItem = 10001,
        kRenameItem,
        kDeleteItem,
        kShowFolderItem,
        kKeepMixItem
    };

    /** The menu as it stands: the factory presets, the user's presets (one
        that cannot be loaded greyed, with the reason as its tooltip), "Save
        preset…", "Rename…", "Delete", "Show preset folder" and "Presets keep
        Mix"; the folder is read again first. */
    juce::PopupMenu presetMenu();
    /** Opens the menu under the box (the box's click). */
    void showPresetMenu();
    /** Carries out menu item `itemId` (0: the menu was dismissed). */
    void presetMenuChosen (int itemId);
    /** The "<" (-1) and ">" (+1) buttons. */
    void stepPreset (int delta);
    /** The three questions of the menu, asked in `prompt`. */
    void askToSavePreset();
    void askToRenamePreset();
    void askToDeletePreset();
    /** A message in the hint bar until the mouse finds another control. */
    void showNotice (const juce::String& english, const juce::String& japanese);
    /** The preset box's text: the preset in force, as the processor names it. */
    void showPresetName();

    /** Opens the preset folder for the user (the system's file manager);
        replaceable, so that tests open nothing. */
    std::function<void (const juce::File&)> revealFolder;

    //==============================================================================
    // The echogram in the orbit view's place (EchogramView.cpp).

    /** Makes the view switch and the echogram (hidden), hinted. */
    void buildEchogramView();
    /** The orbit view (false) or the echogram (true) in detail mode, as the
        view switch chooses; remembered with the state. */
    void showEchoes (bool shouldShowEchoes);
    /** Shows or hides the switch and the echogram for the mode, at their places. */
    void placeEchogramView();
    /** Hands the echogram the setting of this frame (while it is shown);
        `echogramChanged` tells the frame's repaint whether it changed. */
    void refreshEchogram();
    bool echogramChanged = false;
    /** The millisecond clock that paces the echogram's workings; replaceable,
        so that tests and the benchmark run frames at their own pace. */
    std::function<double()> echogramClockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    /** The setting the echogram shows: the snapshot the engine takes, the bus,
        and the taps and particles where the orbit view's clock has them. */
    EchogramView::Setting echogramSetting() const;

    /** The ten particle knobs, in layout order. */
    std::array<tnui::Knob*, 10> particleKnobs() noexcept;

    /** The page buttons, global toggles and global knobs, in layout order. */
    std::array<juce::TextButton*, 3> pageButtons() noexcept;
    std::array<tnui::Toggle*, 6> globalToggles() noexcept;
    std::array<tnui::Knob*, 9> globalKnobs() noexcept;

    /** Selects page 0..2 (clamped) as the page buttons do: sets "mode" through
        the host-notifying path and shows the page. */
    void choosePage (int newPage);

    /** The screen-room rule over a list of displays: the user area of the
        display under `pointer` (else the one whose centre is nearest), or,
        only when the list is empty, `fallback`; an unbounded area when that
        leaves no display or one under 400 pixels high. */
    static juce::Rectangle<int> roomAmong (const juce::Array<juce::Displays::Display>& displays,
                                           juce::Point<float> pointer,
                                           const juce::Displays::Display* fallback);

    /** The window size for a content size in a screen room: width at most the
        room's less 40 (never under 720), height at most the room's (never
        under 380) less 80, plus the 26-pixel strip. In a window of the
        editor's own, `decoration` is what that window adds around the editor
        (title bar, banner, frame), and the whole window fits the room (the
        editor still no smaller than its size limits). */
    static juce::Point<int> windowSizeFor (juce::Rectangle<int> room, int contentWidth, int contentHeight,
                                           juce::Point<int> decoration = {});

    /** What the editor's own top-level window (the Standalone's) adds to its
        size, native frame included; nothing when the editor is embedded in a
        host's window or not on screen. */
    juce::Point<int> ownWindowDecoration() const;

    /** Pulls `window` inside `room` (size unchanged), as far as it fits. */
    static juce::Rectangle<int> clampIntoRoom (juce::Rectangle<int> window, juce::Rectangle<int> room);

    //==============================================================================
    /** One voice drawn by the orbit view. */
    struct OrbitObject
    {
        double azimuthDeg = 0.0;   ///< 0 = front, positive to the right
        double elevationDeg = 0.0; ///< 0..90
        double distance = 0.0;     ///< 0..1
        double delaySeconds = 0.0; ///< echo period, 0.001..5 s
        double feedback = 0.0;     ///< 0..0.95
        int voice = 0;             ///< the tap's or particle's number from 0, which sets its motion phase
        bool moving = false;
        bool selected = false;
        int index = -1;            ///< number on the dot minus one; -1 for none
        bool particle = false;     ///< one grain of the particle cloud
    };

    /** The voices of one orbit view paint: at most 16 taps, 100 particles or 12 channels. */
    using OrbitObjects = std::array<OrbitObject, 100>;
    /** Fills `objects` with the running voices of the engine's mode, in
        drawing order (the voices of the "mode" the snapshot holds); returns how many. */
    int collectOrbitObjects (OrbitObjects& objects);
    /** Where voice `o` is drawn at motion time `tau` in a view whose top-left
        corner is `origin` (OrbitGeometry::place); its elevation there, in
        degrees, goes to `elevationDeg` when given. */
    juce::Point<float> orbitPlacement (const OrbitObject& o, juce::Point<int> origin, double tau, double* elevationDeg = nullptr) const;
    /** The running tap drawn nearest `pagePoint` (page coordinates) within
        a few pixels in the orbit view of detail mode's TAPS page, or -1; where
        it is drawn goes to `drawnAt` when given. */
    int orbitTapAt (juce::Point<int> pagePoint, juce::Point<float>* drawnAt = nullptr);
    /** Whether the orbit view shows the particle cloud with its centre
        handle: detail mode's PARTICLES page. */
    bool orbitShowsCloud() const;
    /** Where the cloud's centre handle is drawn in a view whose top-left
        corner is `origin`: "particleAzimuth" and "particleElevation" at full
        distance, on the ring of its elevation; no motion moves it. */
    juce::Point<float> orbitCloudHandle (juce::Point<int> origin) const;
    /** The cloud's elevation as the handle shows it, 0..90 degrees. */
    double orbitCloudElevation() const;
    /** Whether `pagePoint` lies on the cloud's centre handle (PARTICLES page,
        detail mode). */
    bool onOrbitCloudHandle (juce::Point<int> pagePoint) const;
    /** Orbit-view drags. A press on a tap's dot (TAPS page) selects it and
        takes hold of it; each move sets its azimuth and distance, with Shift
        its elevation. A press on the cloud's centre handle (PARTICLES page)
        takes hold of the cloud; each move sets its azimuth and elevation,
        with Shift only its elevation. Values land on whole degrees and
        percent; under Ctrl the pointer moves them a tenth as far, on the
        parameter's own steps. One host gesture per parameter from its first
        change to the release; the values show in the hint bar. The motion
        keeps running around the new base position. Message thread. */
    bool beginOrbitDrag (juce::Point<int> pagePoint);
    void dragOrbit (juce::Point<int> pagePoint, const juce::ModifierKeys& mods);
    void endOrbitDrag();
    bool orbitDragging() const noexcept { return orbitDragTap >= 0 || orbitDragCloud; }
    /** Dots drawn for a voice (itself and its ghost echoes), 1..10. */
    static int orbitEchoCount (double feedback) noexcept;
    /** Repeats before an echo falls below 2 % of its level; 0 for (nearly) no feedback. */
    static int orbitRepeatCount (double feedback) noexcept;

    /** The controls of one loudspeaker channel (CHANNELS page). */
    struct ChannelControls
    {
        std::unique_ptr<tnui::Knob> time, gain, feedback;
        std::unique_ptr<tnui::ChoiceSegment> division, timing;
        std::unique_ptr<tnui::Toggle> active;
    };

    /** The controls of one tap (TAPS page). */
    struct TapControls
    {
        std::unique_ptr<tnui::Knob> time, gain, feedback, azimuth, elevation, distance;
        std::unique_ptr<tnui::ChoiceBox> routing;
        std::unique_ptr<tnui::ChoiceSegment> division, timing;
        std::unique_ptr<tnui::Toggle> active;
    };

    //==============================================================================
    TavrinMorvexProcessor& processor;
    juce::AudioProcessorValueTreeState& state;

    tnui::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    tnui::BrandPanel brandPanel;
    tnui::TopBar topBar;
    tnui::ScrollHost scrollHost;
    tnui::HintBar hintBar;

    int contentWidth = 980, contentHeight = 482;
    int zoomPercent = 100;
    /** What an orbit-view drag holds: a tap (-1: none) or the cloud's
        centre; the pointer at the last event; the place it has moved the held
        thing to (page coordinates, a tenth of the pointer's way under Ctrl);
        the elevation a Shift drag has reached, unrounded, and whether the last
        move was one; the parameters whose gestures are open (azimuth,
        distance, elevation). */
    int orbitDragTap = -1;
    bool orbitDragCloud = false;
    juce::Point<int> orbitDragPointer;
    juce::Point<double> orbitDragPoint;
    double orbitDragElevation = 0.0;
    bool orbitDragRaising = false;
    std::array<juce::RangedAudioParameter*, 3> orbitDragGestures {};
    juce::String currentHintId;

    tnui::PresetBox presetBox;
    std::unique_ptr<tnmx::PresetBrowser> presetBrowser;
    /** Tooltips of the open preset menu, which lies in a window of its own. */
    std::unique_ptr<juce::TooltipWindow> menuTooltips;
    /** The menu's questions (a name, replace, delete), over the whole editor. */
    tnui::PromptPanel prompt;
    tnui::Toggle bypassToggle;
    /** The headphone preview's switch: no parameter, it sets the processor's
        own flag (setHeadphonePreview) and follows it (showHeadphonePreview). */
    tnui::Toggle headphonesToggle;

    juce::TextButton channelsButton { "CHANNELS" }, tapsButton { "TAPS" }, particlesButton { "PARTICLES" };

    tnui::Toggle killToggle, dopplerToggle, wallSnapToggle, tempoSyncToggle, linkAllToggle, lfeBypassToggle;
    tnui::Knob mixKnob, outputKnob, airKnob, lowCutKnob, highCutKnob, roomKnob, bpmKnob, swingKnob;
    tnui::Knob speedKnob;   ///< "motionSpeed", a small knob in the motion row
    tnui::ChoiceSegment motionSegment;
    /** "ORBIT / ECHOES" over the orbit view's place in detail mode: editor state, no parameter. */
    tnui::ChoiceSegment viewSwitch { juce::StringArray { "Orbit", "Echoes" }, [this] (int choice) { showEchoes (choice == 1); } };
    EchogramView echogramView;
    bool echoesShown = false;

    std::vector<std::unique_ptr<ChannelControls>> channelControls;
    std::vector<std::unique_ptr<TapControls>> tapControls;

    std::unique_ptr<tnui::Knob> particleCountKnob, particleTimeKnob, particleGainKnob, particleFeedbackKnob,
        particleTimeDivKnob, particleGainDivKnob, particlePanDivKnob, particleDistanceKnob,
        particleAzimuthKnob, particleElevationKnob;
    std::unique_ptr<tnui::ChoiceSegment> patternSegment, distributionSegment;

    int page = 0, selectedTap = 0, selectedChannel = 0;

    tnmx::Motion viewMotion;
    tnmx::ParticleField viewParticles;
    double viewClock = 0.0, lastTickSeconds = 0.0, lastEngineTime = -1.0, engineTimeSeenAt = 0.0;
    float wetLevel = 0.0f;
    bool expanded = false;

    //==============================================================================
    // The view cache: the processor's display state as of the last refresh.
    std::array<float, tnmx::kNumChannels> viewInputPeakDb {};
    std::array<float, tnmx::kNumChannels> viewOutputPeakDb {};
    std::array<float, tnmx::kNumChannels> viewWetShare {};
    int viewChannelCount = 2;
    int viewLayout = 1;
    int viewMode = 0;
    int viewActiveTaps = 0;
    int viewParticleCount = 32;
    float viewSampleRate = 48000.0f;
    float viewDryWet = 35.0f;
    bool viewKill = false, viewBypass = false, viewDopplerFree = false, viewWallSnap = false;
    bool viewHeadphones = false;   ///< the processor's headphone preview: the footer's badge
    float viewRoomSize = 12.0f;
    std::array<float, tnmx::kNumTaps> viewTapDelayMs {};
    float viewWetPeakDb = -200.0f;
    int viewMotionType = 0;
    float viewMotionSpeed = 0.08f;
    float viewTempoBpm = 120.0f;  ///< the tempo tempo sync follows: the host's, else "bpm"
    float viewHostBpm = 0.0f;     ///< the host's tempo; 0 when it gives none
    /** The engine channels of the output bus: labels and loudspeaker places. */
    tnmx::BusChannels viewBus = tnmx::busChannelsForLayout (tnmx::Layout::Stereo);

    /** Every bound control of the window, found once the tree is built (it is
        built whole, once): the view refresh shows in them what the host
        changed from other threads. */
    std::vector<tnui::BoundControl*> boundControls;

    /** The bus the routing lists were last named for (its channel count and labels). */
    std::pair<int, std::array<const char*, tnmx::kNumChannels>> routingNamedFor { -1, {} };

    LevelMeters levelMeters;
    PageKey lastPageKey {};
    bool pageKeyKnown = false;

    // The window's activity as last seen by the timer or a click.
    bool activitySeen = false, wasActive = false;
    double activeSinceMs = 0.0;

private:
    void buildPageControls();
    void layoutGlobalControls();
    void pullInsideScreen();
    /** The content's size at the zoom, in window pixels. */
    juce::Point<int> zoomedContentSize() const;

    /** The zoom keys in a window of the editor's own, wherever its focus is. */
    struct ZoomKeys : juce::KeyListener
    {
        explicit ZoomKeys (TavrinMorvexEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.handleZoomKey (key); }
        TavrinMorvexEditor& editor;
    };
    ZoomKeys zoomKeys { *this };

    /** The resize corner's and the host's constraint: the size limits, then
        the window size of the nearest zoom step, which the next layout takes. */
    struct ZoomConstrainer : juce::ComponentBoundsConstrainer
    {
        explicit ZoomConstrainer (TavrinMorvexEditor& e) : editor (e) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;
        TavrinMorvexEditor& editor;
    };
    ZoomConstrainer zoomConstrainer { *this };
    int zoomForNextLayout = 0;   ///< the step the constraint chose; 0 for none
    juce::Component::SafePointer<juce::Component> zoomKeysOn;
    /** Shrinks the editor so that its own window fits the screen whole, and pulls it inside. */
    void fitOwnWindowOnScreen();
    bool fittedOnScreen = false;
    void lightActiveSlot();
    /** Records whether the window is active at `nowMs` (high-resolution ms). */
    bool noteWindowActivity (double nowMs);
    /** BPM and Swing are shown exactly while "tempoSync" is on. */
    void showTempoKnobs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinMorvexEditor)
};

/*
 * Builds the editor window, moves its controls onto a scrolled, zoomable page, and keeps the
 * display in step with the processor. Two choices govern the layout: compact or detail mode, and a
 * zoom step. Both end in setExpanded, which sizes the window from the content size, the zoom and
 * the screen room, after which resized places the page. A 33 ms timer runs refreshView, which
 * copies parameters and audio-side readings into the view fields and then asks for the repaints
 * they call for. A dragged resize corner is snapped to a zoom step by the constrainer, and resized
 * adopts that step.
 */
#include "editor/PluginEditor.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/Colours.h"
#include "ui/Hints.h"

#include <cmath>
#include <limits>

namespace
{
// This strip is not zoomed: windowSizeFor adds it after the content height is settled, and resized
// subtracts it again before dividing by the zoom.
constexpr int kHintStripHeight = 26;   // paper strip below the scrolled page
// Window limits in screen pixels, not page pixels. The constrainer takes all four, while
// windowSizeFor uses only the two minimums as floors.
constexpr int kMinWindowWidth = 720;
constexpr int kMaxWindowWidth = 2400;
constexpr int kMinWindowHeight = 300;
constexpr int kMaxWindowHeight = 1800;
// Stands for a screen of unknown size: so large that the content size, not the room, decides the
// window size in windowSizeFor.
constexpr int kUnboundedRoom = 100000;

void setRole (juce::Component& c, const char* role)
{
    c.getProperties().set (tnui::Roles::property, role);
}

/** Plain value of a parameter, nearest integer; `fallback` when it is missing. */
int plainInt (juce::AudioProcessorValueTreeState& state, const char* id, int fallback)
{
    // The raw value is a float, so it is rounded rather than cut: a choice stored as 1.9999 reads
    // as 2, not 1.
    if (auto* value = state.getRawParameterValue (id))
        return (int) std::lround (value->load());
    return fallback;
}
} // namespace

//==============================================================================
TavrinMorvexEditor::TavrinMorvexEditor (TavrinMorvexProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      state (p.getValueTreeState()),
      lookAndFeel (tnui::Colours::delay, tnui::Colours::cream),
      brandPanel (tnui::delayProduct()),
      bypassToggle (state, "bypass", "BYPASS", tnui::Roles::danger),
      headphonesToggle (state, {}, "HEADPHONES", tnui::Roles::danger),
      killToggle (state, "kill", "WET KILL"),
      dopplerToggle (state, "dopplerFree", "DOPPLER-FREE"),
      wallSnapToggle (state, "wallSnap", "WALL SNAP"),
      tempoSyncToggle (state, "tempoSync", "TEMPO SYNC"),
      linkAllToggle (state, "linkAll", "LINK ALL"),
      lfeBypassToggle (state, "lfeBypass", "LFE BYPASS"),
      mixKnob (state, "dryWet", "Mix"),
      outputKnob (state, "outputGain", "Output"),
      airKnob (state, "airAmount", "Air"),
      lowCutKnob (state, "lowCut", "Low Cut"),
      highCutKnob (state, "highCut", "High Cut"),
      roomKnob (state, "roomSize", "Room Size"),
      bpmKnob (state, "bpm", "BPM"),
      swingKnob (state, "swing", "Swing"),
      speedKnob (state, "motionSpeed", "Speed"),
      motionSegment (state, "motionType", {})
{
    speedKnob.setInline (true);
    // Top bar buttons.
    for (auto* b : { &topBar.aButton, &topBar.bButton })
    {
        setRole (*b, tnui::Roles::ink);
        // A click must not flip the button by itself: its lit state tells which slot the processor
        // has active, and lightActiveSlot sets it after each click and on every timer tick.
        b->setClickingTogglesState (false);
    }
    topBar.aButton.setTooltip ("Recall the A setting");
    topBar.bButton.setTooltip ("Recall the B setting");
    topBar.copyButton.setTooltip ("Copy the selected setting to the other slot");
    topBar.detailButton.setTooltip ("Show or hide the detailed controls");

    // Hint bar: its buttons flip the language and the guide themselves.
    hintBar.languageButton.setTooltip ("Switch the guide and the tooltips between English and Japanese.");
    hintBar.guideButton.setTooltip ("Show or hide the control guide.");

    buildPageControls();
    // The routing lists name the bus's channels from the start.
    viewBus = TavrinMorvexProcessor::busChannelsForChannelSet (processor.getChannelLayoutOfBus (false, 0));
    nameRoutingChoices();
    // Starting values for the time before the first tick; refreshView then replaces the type and
    // the speed from the parameters.
    viewMotion.sampleRate = 48000.0;
    viewMotion.speed = 0.08;
    viewMotion.type = 0;

    setLookAndFeel (&lookAndFeel);
    // Given a parent, the tooltip window is a child component instead of a desktop window. The
    // loop further down moves it onto the page with the other children, so tips are scaled by the
    // zoom too.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 250);
    // A tip lies on the page among the controls: a click where it shows goes
    // to what is under it.
    tooltipWindow->setInterceptsMouseClicks (false, false);

    addAndMakeVisible (brandPanel);
    addAndMakeVisible (topBar);
    addAndMakeVisible (hintBar);

    presetBox.setTooltip ("Presets: the factory presets and your own");
    presetBrowser = std::make_unique<tnmx::PresetBrowser> (processor);
    presetBox.onShowMenu = [this] { showPresetMenu(); };
    topBar.setControls (&presetBox, &bypassToggle, &headphonesToggle);
    // The preview is held by the processor and not by a parameter, so the click is passed on by
    // hand and the toggle is then set from what the processor reports.
    headphonesToggle.onClick = [this] { setHeadphonePreview (headphonesToggle.getToggleState()); };
    for (auto* b : { &topBar.previousPresetButton, &topBar.nextPresetButton })
    {
        setRole (*b, tnui::Roles::ink);
        b->setClickingTogglesState (false);
    }
    topBar.previousPresetButton.setTooltip ("Previous preset");
    topBar.nextPresetButton.setTooltip ("Next preset");
    topBar.previousPresetButton.onClick = [this] { stepPreset (-1); };
    topBar.nextPresetButton.onClick = [this] { stepPreset (+1); };
    revealFolder = [] (const juce::File& folder) { folder.startAsProcess(); };
    showPresetName();

    topBar.aButton.onClick = [this] { processor.selectABSlot (0); lightActiveSlot(); };
    topBar.bButton.onClick = [this] { processor.selectABSlot (1); lightActiveSlot(); };
    topBar.copyButton.onClick = [this] { processor.copyABSlot(); lightActiveSlot(); };
    topBar.detailButton.onClick = [this] { setExpanded (! expanded); };
    lightActiveSlot();

    // Each handler captures its own copy of the index, so it keeps the page number the button had
    // at its turn in the loop. The order of pageButtons therefore decides which page a button
    // opens.
    int index = 0;
    for (auto* b : pageButtons())
    {
        setRole (*b, tnui::Roles::ink);
        b->setClickingTogglesState (false);
        b->onClick = [this, index] { choosePage (index); };
        addAndMakeVisible (*b);
        ++index;
    }

    for (auto* t : globalToggles())
        addAndMakeVisible (*t);
    for (auto* k : globalKnobs())
        addAndMakeVisible (*k);
    addAndMakeVisible (motionSegment);
    buildEchogramView();

    attachHint (presetBox, "preset");
    attachHint (topBar.previousPresetButton, "act:presetPrev");
    attachHint (topBar.nextPresetButton, "act:presetNext");
    attachHint (bypassToggle, "act:bypass");
    attachHint (headphonesToggle, "act:headphones");
    attachHint (topBar.aButton, "act:a");
    attachHint (topBar.bButton, "act:b");
    attachHint (topBar.copyButton, "act:copy");
    attachHint (topBar.detailButton, "act:detail");
    attachHint (hintBar.languageButton, "act:lang");
    attachHint (hintBar.guideButton, "act:guide");
    attachHint (channelsButton, "act:page0");
    attachHint (tapsButton, "act:page1");
    attachHint (particlesButton, "act:page2");
    attachHint (killToggle, "kill");
    attachHint (dopplerToggle, "dopplerFree");
    attachHint (wallSnapToggle, "wallSnap");
    attachHint (tempoSyncToggle, "tempoSync");
    attachHint (linkAllToggle, "linkAll");
    attachHint (lfeBypassToggle, "lfeBypass");
    attachHint (mixKnob, "dryWet");
    attachHint (outputKnob, "outputGain");
    attachHint (airKnob, "airAmount");
    attachHint (lowCutKnob, "lowCut");
    attachHint (highCutKnob, "highCut");
    attachHint (roomKnob, "roomSize");
    attachHint (bpmKnob, "bpm");
    attachHint (swingKnob, "swing");
    attachHint (speedKnob, "motionSpeed");
    attachHint (motionSegment, "motionType");

    // Every control lives on the scrolled page.
    auto& pageComponent = scrollHost.scrollPage;
    // Adding a child to the page removes it from the editor, so index 0 is the next child each
    // time and the count falls to zero. A loop with a rising index would skip every second
    // control.
    while (getNumChildComponents() > 0)
        pageComponent.addChildComponent (getChildComponent (0)); // keeps visibility and child order
    pageComponent.onPaint = [this] (juce::Graphics& g) { paintPage (g); };
    // Added after the loop, which would otherwise try to move the scroll host into its own page.
    addAndMakeVisible (scrollHost);
    // The controls are now nested below the page, so the editor listens to the page and all its
    // descendants to go on receiving their mouse events.
    pageComponent.addMouseListener (this, true);

    hintBar.idleEnglish = "Hover any control to read what it does.";
    hintBar.idleJapanese = juce::String::fromUTF8 ("各コントロールにマウスを重ねると説明が表示されます。");
    hintBar.onChange = [this]
    {
        refreshHintTooltips();
        showHint (currentHintId);
        repaint();
    };

    setResizable (true, true);
    zoomConstrainer.setSizeLimits (kMinWindowWidth, kMinWindowHeight, kMaxWindowWidth, kMaxWindowHeight);
    setConstrainer (&zoomConstrainer);
    setOpaque (true);
    // Over everything, the resize corner included, while it asks.
    addChildComponent (prompt);

    // Set before setExpanded, which computes the first window size from it. A stored percentage
    // that is not a step is snapped to the nearest one.
    zoomPercent = nearestZoomStep (processor.getUiZoomPercent());
    setWantsKeyboardFocus (true);
    setExpanded (processor.isUiExpanded());
    showHeadphonePreview();
    refreshHintTooltips();
    viewMotion.sampleRate = 48000.0;
    // The list is gathered once, after the controls have been added; refreshView goes through it
    // on each tick, so a bound control added later would not be refreshed from its parameter.
    boundControls = tnui::findBoundControls (*this);
    startMeters();
    // About 30 ticks a second. Started last, so that no tick meets a half-built editor.
    startTimer (33);
}

TavrinMorvexEditor::~TavrinMorvexEditor()
{
    // Stopped first, so that no further tick refreshes the view while the editor is being taken
    // apart.
    stopTimer();
    // The processor outlives the editor, so the clip marks are handed to it before the meters go.
    processor.meterClipMarks = levelMeters.clipMarks();
    setConstrainer (nullptr); // the corner keeps no pointer to a member
    // The window may already be gone, in which case the pointer reads as null and there is no
    // listener left to remove.
    if (zoomKeysOn != nullptr)
        zoomKeysOn->removeKeyListener (&zoomKeys);
    // These callbacks capture the editor, and the members are destroyed only after this body.
    // Unhooking them here keeps a late call from reaching a partly destroyed object.
    presetBox.onShowMenu = nullptr;
    scrollHost.scrollPage.removeMouseListener (this);
    scrollHost.scrollPage.onPaint = nullptr;
    hintBar.onChange = nullptr;
    // The look-and-feel is a member of this class, and JUCE requires that no component still
    // refers to one when it is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
std::array<juce::TextButton*, 3> TavrinMorvexEditor::pageButtons() noexcept
{
    // The position in this array is the page number: 0 channels, 1 taps, 2 particles. The value of
    // "mode" uses the same numbering.
    return { &channelsButton, &tapsButton, &particlesButton };
}

std::array<tnui::Toggle*, 6> TavrinMorvexEditor::globalToggles() noexcept
{
    // The toggles the constructor adds to the page itself; the bypass and headphones toggles are
    // left out because topBar.setControls receives them.
    return { &killToggle, &dopplerToggle, &wallSnapToggle, &tempoSyncToggle, &linkAllToggle, &lfeBypassToggle };
}

std::array<tnui::Knob*, 9> TavrinMorvexEditor::globalKnobs() noexcept
{
    return { &mixKnob, &outputKnob, &airKnob, &lowCutKnob, &highCutKnob, &roomKnob, &bpmKnob, &swingKnob, &speedKnob };
}

void TavrinMorvexEditor::lightActiveSlot()
{
    const int slot = processor.getActiveABSlot();
    // Without notification, since a notified change would run the click handler, which selects a
    // slot and calls this method again.
    topBar.aButton.setToggleState (slot == 0, juce::dontSendNotification);
    topBar.bButton.setToggleState (slot == 1, juce::dontSendNotification);
}

// The processor is changed first, because showHeadphonePreview reads the state back from it. The
// repaint comes last: viewHeadphones is part of the page key, so the footer and its badge are
// redrawn only once that field is up to date.
void TavrinMorvexEditor::setHeadphonePreview (bool shouldBeOn)
{
    processor.setHeadphonePreview (shouldBeOn);
    // No parameter changes here, so the host is told that other plug-in state did and can mark its
    // session as modified.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    showHeadphonePreview();
    repaintWhatChanged();
}

// Runs on every tick as well as after a click. viewHeadphones still holds the state shown before,
// so the hint appears once, on the step from off to on, and does not keep replacing whatever hint
// the user is reading.
void TavrinMorvexEditor::showHeadphonePreview()
{
    const bool on = processor.isHeadphonePreviewOn();
    headphonesToggle.setToggleState (on, juce::dontSendNotification);
    // Whatever switched it on (the toggle, a session, a state file), the
    // hint bar says at once what the output has become.
    if (on && ! viewHeadphones)
        showHint ("act:headphones");
    viewHeadphones = on;
}

// The page is stored twice, in the page field and in the "mode" parameter. Both are written here
// because refreshView follows the parameter: if only the field changed, the next tick would switch
// the page back.
void TavrinMorvexEditor::choosePage (int newPage)
{
    page = juce::jlimit (0, 2, newPage);

    // One complete gesture, so that a host records the page as automation of "mode".
    if (auto* mode = state.getParameter ("mode"))
    {
        mode->beginChangeGesture();
        processor.setParameterValue ("mode", (float) page);
        mode->endChangeGesture();
    }

    showCurrentPage();
    repaint();
}

//==============================================================================
int TavrinMorvexEditor::nearestZoomStep (int percent) noexcept
{
    // The search starts from 100 and a step must be strictly closer to replace it, so ties keep
    // the earlier find. For 110, a step of 120 is 10 away, just as 100 is, and 100 stays.
    int nearest = 100;
    for (const int step : kZoomSteps)
        if (std::abs (step - percent) < std::abs (nearest - percent))
            nearest = step;
    return nearest;
}

juce::Point<int> TavrinMorvexEditor::zoomedContentSize() const
{
    // Rounds half up: the compact page of 980 by 482 at 125 % is 1225 by 602.5, which becomes 1225
    // by 603. The hint strip is not included.
    return { (int) std::lround (contentWidth * zoomPercent / 100.0), (int) std::lround (contentHeight * zoomPercent / 100.0) };
}

// Stores the step, then runs setExpanded with the mode unchanged to redo the sizing and the
// layout. This also scrolls the page back to its top left corner.
void TavrinMorvexEditor::setZoom (int percent)
{
    zoomPercent = nearestZoomStep (percent);
    processor.setUiZoomPercent (zoomPercent);
    setExpanded (expanded);
}

juce::PopupMenu TavrinMorvexEditor::zoomMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel); // a menu shown from a mouse event takes no look of its own
    menu.addSectionHeader ("ZOOM");
    for (const int step : kZoomSteps)
        menu.addItem (juce::String (step) + " %", true, step == zoomPercent, [this, step] { setZoom (step); });
    return menu;
}

// Returns true only for a key it used, so that others pass on to whoever handles them next. At
// either end of the steps the key still counts as used, though the zoom stays the same.
bool TavrinMorvexEditor::handleZoomKey (const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;

    // Both the character and the key code are tested, since with the command key held the text may
    // not be the plain sign. The equals sign counts as plus because many keyboards have both on
    // one key.
    const auto c = key.getTextCharacter();
    const int code = key.getKeyCode();
    const auto* at = std::find (kZoomSteps.begin(), kZoomSteps.end(), zoomPercent);
    // A zoom that is not among the steps is treated as standing at index 1, so plus and minus
    // still have a starting point.
    const auto index = at == kZoomSteps.end() ? 1 : (int) (at - kZoomSteps.begin());

    if (c == '+' || c == '=' || code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd)
        setZoom (kZoomSteps[(size_t) juce::jmin (index + 1, (int) kZoomSteps.size() - 1)]);
    else if (c == '-' || code == '-' || code == juce::KeyPress::numberPadSubtract)
        setZoom (kZoomSteps[(size_t) juce::jmax (index - 1, 0)]);
    else if (c == '0' || code == '0' || code == juce::KeyPress::numberPad0)
        setZoom (100);
    else
        return false;
    return true;
}

// The size the editor would take at this zoom, by the same calculation as setExpanded. The
// constrainer, zoomStepForSize and resized compare against it exactly, so the two calculations
// must stay the same.
juce::Point<int> TavrinMorvexEditor::windowSizeAtZoom (int percent) const
{
    return windowSizeFor (screenRoomForWindow(), (int) std::lround (contentWidth * percent / 100.0),
                          (int) std::lround (contentHeight * percent / 100.0), ownWindowDecoration());
}

int TavrinMorvexEditor::zoomStepForSize (juce::Point<int> size) const
{
    int best = zoomPercent;
    double bestDistance = std::numeric_limits<double>::max();
    for (const int step : kZoomSteps)
    {
        // Distance between the two sizes taken as points. A dragged size of 1205 by 614 against a
        // step of 1225 by 629 differs by 20 and 15, which gives 25 pixels.
        const double distance = windowSizeAtZoom (step).getDistanceFrom (size);
        // Steps of the same size (a small screen clamps them) keep the current one.
        if (distance < bestDistance - 0.5 || (std::abs (distance - bestDistance) <= 0.5 && step == zoomPercent))
        {
            best = step;
            bestDistance = distance;
        }
    }
    return best;
}

void TavrinMorvexEditor::ZoomConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                       const juce::Rectangle<int>& limits, bool stretchingTop,
                                                       bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    // The base class applies the size limits first; the snapping below then works from a size that
    // is already within them.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                   stretchingRight);
    // The free size of the drag is replaced by the size of the nearest step, so the window jumps
    // from step to step. With the left edge dragged and the right edge at 1300, a 1200 wide step
    // puts the left edge at 100.
    const int step = editor.zoomStepForSize ({ bounds.getWidth(), bounds.getHeight() });
    const auto size = editor.windowSizeAtZoom (step);
    // The edges that are not dragged stay where they are.
    bounds = juce::Rectangle<int> (stretchingLeft ? bounds.getRight() - size.x : bounds.getX(),
                                   stretchingTop ? bounds.getBottom() - size.y : bounds.getY(), size.x, size.y);
    // Only a note: the zoom itself changes in resized, once the window has really taken this size.
    editor.zoomForNextLayout = step;
}

bool TavrinMorvexEditor::keyPressed (const juce::KeyPress& key)
{
    return handleZoomKey (key);
}

void TavrinMorvexEditor::parentHierarchyChanged()
{
    // In a window of our own, the keys reach the window's top component when
    // nothing of ours has the focus.
    auto* top = getTopLevelComponent();
    // This is called for any change among the parents. When the window is still the same one,
    // leaving here avoids removing and adding the listener for nothing.
    if (top == zoomKeysOn.getComponent())
        return;
    if (zoomKeysOn != nullptr)
        zoomKeysOn->removeKeyListener (&zoomKeys);
    // Null when the editor is its own top component or sits in something that is not a top-level
    // window; then only keyPressed brings zoom keys, while the editor has the focus.
    zoomKeysOn = top != this && dynamic_cast<juce::TopLevelWindow*> (top) != nullptr ? top : nullptr;
    if (zoomKeysOn != nullptr)
        zoomKeysOn->addKeyListener (&zoomKeys);
}

//==============================================================================
void TavrinMorvexEditor::paint (juce::Graphics& g)
{
    g.fillAll (tnui::Colours::paper);
}

void TavrinMorvexEditor::timerCallback()
{
    // Done once, at the first tick where the editor is showing in a window that adds something
    // around it. Until then the decoration is zero and the test is repeated on each tick.
    if (! fittedOnScreen && isShowing() && ! ownWindowDecoration().isOrigin())
    {
        fittedOnScreen = true;
        fitOwnWindowOnScreen();
    }

    noteWindowActivity (juce::Time::getMillisecondCounterHiRes());
    refreshView();
}

//==============================================================================
void TavrinMorvexEditor::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    processor.setUiExpanded (expanded);
    brandPanel.setCompact (! expanded);
    brandPanel.repaint();

    topBar.detailButton.setButtonText (expanded ? "COMPACT" : "DETAIL");
    contentWidth = expanded ? 1200 : 980;
    contentHeight = expanded ? 792 : 482;

    const auto content = zoomedContentSize();
    const auto size = windowSizeFor (screenRoomForWindow(), content.x, content.y, ownWindowDecoration());
    setBounds (getX(), getY(), size.x, size.y);

    // Called explicitly because setBounds does not call it when the size stays the same, as when a
    // small screen clamps both modes to one size, and the controls must still move to the new
    // mode's places.
    resized();
    // The other mode's page starts at its top left, not where this one was scrolled to.
    scrollHost.viewport.setViewPosition (0, 0);
    showCurrentPage();
    pullInsideScreen();
    repaint();
}

juce::Point<int> TavrinMorvexEditor::windowSizeFor (juce::Rectangle<int> room, int contentW, int contentH,
                                                   juce::Point<int> decoration)
{
    // Leaves 40 pixels free beside the window and 80 above and below, but never goes under 720
    // wide or 300 high for the page. In a room of 1366 by 728, the detail page of 1200 by 792 gets
    // 1200 by 648, and 674 high with the hint strip.
    const int maxWidth = juce::jmax (room.getWidth() - 40, kMinWindowWidth);
    const int maxHeight = juce::jmax (room.getHeight(), 380) - 80;
    const int width = juce::jmin (maxWidth, contentW);
    const int height = juce::jmin (maxHeight, contentH) + kHintStripHeight;

    // No decoration means an embedded view or an editor not yet in its window. With a decoration
    // of 16 by 60, the 674 above would be cut to 728 - 60 = 668. The minimum size wins over the
    // room when both cannot be met.
    if (decoration.isOrigin())
        return { width, height };

    // A window of our own must fit whole, with what it adds around the editor.
    return { juce::jmax (kMinWindowWidth, juce::jmin (width, room.getWidth() - decoration.x)),
             juce::jmax (kMinWindowHeight, juce::jmin (height, room.getHeight() - decoration.y)) };
}

// What the window adds around the editor: the window's size less the editor's, plus the native
// frame, which lies outside the window's own bounds. A window of 1200 by 848 around an editor of
// 1200 by 818 with no native frame gives 0 by 30.
juce::Point<int> TavrinMorvexEditor::ownWindowDecoration() const
{
    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());
    if (window == nullptr || ! window->isOnDesktop())
        return {};

    juce::BorderSize<int> frame;
    // Not every platform knows its frame at every moment; when it is not known, the frame counts
    // as zero.
    if (auto* peer = window->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    return { window->getWidth() - getWidth() + frame.getLeftAndRight(),
             window->getHeight() - getHeight() + frame.getTopAndBottom() };
}

void TavrinMorvexEditor::fitOwnWindowOnScreen()
{
    // The first sizing ran before the editor was put into its window, whose
    // title bar and banner it could not count yet.
    const auto content = zoomedContentSize();
    const auto size = windowSizeFor (screenRoomForWindow(), content.x, content.y, ownWindowDecoration());
    // Only ever shrinks: each side takes the smaller of the fitted and the present size, so a
    // window already made smaller is not enlarged.
    if (size.x < getWidth() || size.y < getHeight())
        setSize (juce::jmin (size.x, getWidth()), juce::jmin (size.y, getHeight()));
    pullInsideScreen();
}

juce::Rectangle<int> TavrinMorvexEditor::clampIntoRoom (juce::Rectangle<int> window, juce::Rectangle<int> room)
{
    // The upper limit is raised to the left edge of the room when the window is wider than the
    // room, so the limits never cross and the top left corner stays visible. In a room 1920 wide,
    // a 1200 wide window at 900 moves to 720, and one at -50 moves to 0.
    const int x = juce::jlimit (room.getX(), juce::jmax (room.getX(), room.getRight() - window.getWidth()), window.getX());
    const int y = juce::jlimit (room.getY(), juce::jmax (room.getY(), room.getBottom() - window.getHeight()), window.getY());
    return window.withPosition (x, y);
}

void TavrinMorvexEditor::pullInsideScreen()
{
    // Only a window of our own is moved: a plug-in view embedded in a host's
    // window sits at coordinates relative to that window, which the host places.
    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());
    if (window == nullptr || ! window->isOnDesktop())
        return;

    const auto bounds = window->getBounds();
    // The clamped position is applied only when it differs, so a window already inside its room is
    // left alone.
    const auto clamped = clampIntoRoom (bounds, screenRoomForWindow());
    if (clamped != bounds)
        window->setTopLeftPosition (clamped.getPosition());
}

// Picks the display under the pointer, else the one whose centre is nearest to it, and uses the
// fallback only when the list is empty. The result is the user area, without task bars or docks.
juce::Rectangle<int> TavrinMorvexEditor::roomAmong (const juce::Array<juce::Displays::Display>& displays,
                                                     juce::Point<float> pointer,
                                                     const juce::Displays::Display* fallback)
{
    const juce::Displays::Display* found = nullptr;

    for (const auto& d : displays)
        if (d.totalArea.toFloat().contains (pointer))
        {
            found = &d;
            break;
        }

    if (found == nullptr)
    {
        // The pointer can lie outside every display, for instance in a gap between two of
        // different heights. Distances are measured to the centres, not the edges.
        float nearest = std::numeric_limits<float>::max();
        for (const auto& d : displays)
        {
            const auto distance = d.totalArea.toFloat().getCentre().getDistanceFrom (pointer);
            if (distance < nearest)
            {
                nearest = distance;
                found = &d;
            }
        }
    }

    if (displays.isEmpty())
        found = fallback;

    // With no display, or one whose usable height is below 400, the reported area is not used to
    // limit the window.
    if (found == nullptr || found->userArea.getHeight() < 400)
        return { 0, 0, kUnboundedRoom, kUnboundedRoom };

    return found->userArea;
}

juce::Rectangle<int> TavrinMorvexEditor::screenRoomForWindow() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* fallback = nullptr;

    // The fallback is looked up only when the list is empty, as roomAmong ignores it otherwise:
    // first the display the window is on, if it has a native window, then the primary one.
    if (displays.displays.isEmpty())
    {
        if (isOnDesktop() || getPeer() != nullptr)
            fallback = displays.getDisplayForRect (getTopLevelComponent()->getScreenBounds());
        if (fallback == nullptr)
            fallback = displays.getPrimaryDisplay();
    }

    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return roomAmong (displays.displays, pointer, fallback);
}

//==============================================================================
void TavrinMorvexEditor::resized()
{
    prompt.setBounds (getLocalBounds());
    // A size the resize corner or the host chose is a zoom step's.
    if (zoomForNextLayout > 0)
    {
        // The step is adopted only if the editor really got the size that belongs to it; a host
        // may have imposed another. The note is cleared either way, so a later, unrelated resize
        // does not change the zoom.
        if (zoomForNextLayout != zoomPercent && windowSizeAtZoom (zoomForNextLayout) == juce::Point<int> (getWidth(), getHeight()))
        {
            zoomPercent = zoomForNextLayout;
            processor.setUiZoomPercent (zoomPercent);
        }
        zoomForNextLayout = 0;
    }

    // The page is drawn scaled by the zoom: the scroll host lays it out in
    // page pixels, in a window of the zoomed size.
    const float zoom = (float) zoomPercent / 100.0f;
    scrollHost.setTransform (zoomPercent == 100 ? juce::AffineTransform() : juce::AffineTransform::scale (zoom));

    // The content size first: laid out in the new window with the old
    // content's scroll bars, a page that fits would keep them.
    scrollHost.setContentSize (juce::jmax (contentWidth, 1), juce::jmax (contentHeight, 1));
    // Divided by the zoom because the transform multiplies it back. At 150 % an editor of 1800 by
    // 1214 gives 1200 by (1214 - 26) / 1.5 = 792. Rounding up avoids an uncovered line at the
    // right or bottom edge.
    scrollHost.setBounds (0, 0, (int) std::ceil ((float) getWidth() / zoom),
                          (int) std::ceil ((float) juce::jmax (getHeight() - kHintStripHeight, 0) / zoom));

    // The right column starts at 262 and ends 26 pixels before the page edge: in detail mode 1200
    // - 288 = 912, which ends at 1174. paintPage uses the same width for its rules.
    const int cw = juce::jmax (contentWidth - 288, 0);
    brandPanel.setBounds (0, 0, 236, contentHeight);
    topBar.setBounds (262, 16, cw, 32);
    hintBar.setBounds (262, contentHeight - 31, cw, 30);

    layoutGlobalControls();
    showCurrentPage();
}

void TavrinMorvexEditor::layoutGlobalControls()
{
    using R = juce::Rectangle<int>;
    // One control with its bounds in either mode. Both are in unzoomed page pixels, as the scroll
    // host's transform does the scaling, and controls of both modes share the one page.
    struct Place
    {
        juce::Component* control;
        R compact, detail;
    };

    const Place places[] = {
        { &channelsButton, R (262, 66, 110, 26), R (262, 70, 120, 28) },
        { &tapsButton, R (378, 66, 110, 26), R (388, 70, 120, 28) },
        { &particlesButton, R (494, 66, 110, 26), R (514, 70, 120, 28) },
        { &killToggle, R (622, 66, 104, 26), R (762, 70, 110, 26) },
        { &dopplerToggle, R (732, 66, 132, 26), R (880, 70, 140, 26) },
        { &wallSnapToggle, R (870, 66, 84, 26), R (1028, 70, 130, 26) },
        { &tempoSyncToggle, R (262, 100, 112, 26), R (262, 110, 120, 26) },
        { &motionSegment, R (384, 100, 296, 26), R (562, 110, 340, 26) },
        // The motion's speed beside its segment: right of it in compact mode
        // (the summary moves under the row), left of it in detail mode.
        { &speedKnob, R (688, 100, 136, 26), R (400, 110, 150, 26) },
        // Compact mode has no room above the knob row for BPM and Swing: the
        // row gives its eight knobs 73 pixels each, left of the two toggles.
        { &mixKnob, R (262, 306, 72, 104), R (262, 600, 100, 104) },
        { &outputKnob, R (335, 306, 72, 104), R (368, 600, 100, 104) },
        { &airKnob, R (408, 306, 72, 104), R (474, 600, 100, 104) },
        { &lowCutKnob, R (481, 306, 72, 104), R (580, 600, 100, 104) },
        { &highCutKnob, R (554, 306, 72, 104), R (686, 600, 100, 104) },
        { &roomKnob, R (627, 306, 72, 104), R (792, 600, 100, 104) },
        { &bpmKnob, R (700, 306, 72, 104), R (894, 600, 96, 104) },
        { &swingKnob, R (773, 306, 72, 104), R (990, 600, 96, 104) },
        // Both toggles end where the rules and the hint bar end.
        { &linkAllToggle, R (850, 314, 104, 26), R (1090, 606, 84, 26) },
        { &lfeBypassToggle, R (850, 348, 104, 26), R (1090, 642, 84, 26) },
    };

    for (const auto& place : places)
        place.control->setBounds (expanded ? place.detail : place.compact);
}

//==============================================================================
void TavrinMorvexEditor::refreshView()
{
    // The controls are brought up to date by polling, so a change from the host's automation or a
    // preset shows at the next tick.
    for (auto* control : boundControls)
        control->refreshFromParameter();

    // At least one channel is counted, even when the output bus reports none.
    viewChannelCount = juce::jmax (1, processor.getTotalNumOutputChannels());
    const auto outputSet = processor.getChannelLayoutOfBus (false, 0);
    viewLayout = (int) TavrinMorvexProcessor::layoutForChannelSet (outputSet);
    viewBus = TavrinMorvexProcessor::busChannelsForChannelSet (outputSet);
    nameRoutingChoices();

    // Each value is loaded separately, so two fields may come from different audio blocks; that
    // does no harm for a display.
    const auto& d = processor.getDisplayState();
    viewSampleRate = d.sampleRate.load();
    viewMode = d.mode.load();
    viewActiveTaps = d.activeTaps.load();
    viewParticleCount = d.particleCount.load();
    viewKill = d.kill.load();
    viewBypass = d.bypass.load();
    viewDopplerFree = d.dopplerFree.load();
    viewWallSnap = d.wallSnap.load();
    viewRoomSize = d.roomSize.load();
    viewDryWet = d.dryWet.load();
    viewTempoBpm = d.tempoBpm.load();
    viewHostBpm = d.hostBpm.load();

    // Starts at -200 dB as the floor for silence and ends as the loudest wet peak among the
    // channels.
    float wetPeak = -200.0f;
    for (size_t i = 0; i < (size_t) tnmx::kNumChannels; ++i)
    {
        viewInputPeakDb[i] = d.inputPeakDb[i].load();
        viewOutputPeakDb[i] = d.outputPeakDb[i].load();
        viewWetShare[i] = d.wetShare[i].load();
        wetPeak = juce::jmax (wetPeak, d.wetPeakDb[i].load());
    }
    viewWetPeakDb = wetPeak;

    for (size_t i = 0; i < (size_t) tnmx::kNumTaps; ++i)
        viewTapDelayMs[i] = d.tapDelayMs[i].load();

    viewMotionType = plainInt (state, "motionType", 0);
    viewMotionSpeed = processor.rawValue ("motionSpeed");

    // Animation clock: the engine's motion time while audio runs, else the wall clock.
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const double prev = lastTickSeconds;
    lastTickSeconds = now;
    // The engine's clock rises while blocks come, and starts again from 0 when
    // the host prepares the plug-in again: any move of it means audio runs.
    const double t = d.motionTime.load();
    if (std::abs (t - lastEngineTime) > 0.000001)
    {
        // Records when the engine's clock last moved. Blocks can be longer than a tick, so one
        // tick without movement does not yet mean the audio has stopped.
        lastEngineTime = t;
        engineTimeSeenAt = now;
    }
    // About three ticks of grace. After that the wall clock takes over from the last engine time,
    // so the animation goes on from where it was instead of jumping.
    if (now - engineTimeSeenAt < 0.1)
    {
        viewClock = t;
    }
    else
    {
        const double dt = prev <= 0.0 ? 0.0 : now - prev;
        // A step over 0.25 s is dropped, not shortened: a normal 0.033 s is added, but a 2 s stall
        // adds nothing, so the motion does not leap when the ticks resume.
        viewClock += (dt > 0.0 && dt <= 0.25) ? dt : 0.0;
    }

    // The meters get the real elapsed time in seconds, without that limit; the first tick has no
    // earlier one to measure from and passes 0.
    updateMeters (prev > 0.0 ? now - prev : 0.0);

    viewMotion.type = juce::jlimit (0, 5, viewMotionType);
    viewMotion.speed = juce::jlimit (0.002, 4.0, (double) viewMotionSpeed);

    // Maps -54 dB to 0 and 0 dB to 1, then moves a quarter of the remaining way per tick to smooth
    // the display. At -27 dB the target is 0.5, and from 0 the level goes to 0.125, then to about
    // 0.219.
    wetLevel += (juce::jlimit (0.0f, 1.0f, (viewWetPeakDb + 54.0f) / 54.0f) - wetLevel) * 0.25f;

    // The page follows the parameter, so automation, a preset or a restored session changes the
    // page shown. A missing parameter reads as page 0.
    const int m = plainInt (state, "mode", 0);
    if (m != page)
    {
        page = juce::jlimit (0, 2, m);
        showCurrentPage();
    }
    showTempoKnobs();
    showValuesInForce();

    // The switch's state, whether or not audio runs (the audio's is for the meters).
    topBar.setStatusText (processor.rawValue ("bypass") <= 0.5f && processor.rawValue ("kill") > 0.5f ? "WET KILL" : "");
    showHeadphonePreview();
    showPresetName();
    lightActiveSlot();
    refreshEchogram();
    // Must stay last: it builds its key from the view fields and the parameters, repaints
    // everything when the key has changed, and otherwise only the moving areas.
    repaintWhatChanged();
}

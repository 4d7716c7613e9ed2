// The control guide: the hint texts by id, the hint bar following the mouse,
// the tooltips with the gesture line, and the language and guide buttons.

#include "editor/EditorRig.h"

#include "ui/Hints.h"

namespace tnmx_test
{
namespace
{

// The gesture line expected at the end of a knob's tooltip in English.
const juce::String kGesturesEnglish ("Shift+drag: fine   Click value: type   Double-click: default");
// Read through fromUTF8() because juce::String's plain char constructor expects ASCII.
const juce::String kGesturesJapanese (juce::String::fromUTF8 ("Shift+ドラッグ：微調整　値クリック：数値入力　ダブルクリック：初期値"));

// Looks up each id with both output strings prefilled, so that a miss can be seen to return false
// and leave them alone. The numbered ids are tried on both sides of their limits: ch12 and tap16
// have texts, while ch0, ch13, tap0 and tap17 have none.
TEST (HintFor, KnowsTheRowsAndTheNumberedKindsWithinTheirLimits)
{
    struct Case
    {
        const char* id;
        const char* english; // nullptr: no text
        const char* japanese;
    };

    // The number goes into the text: tap4Elevation starts with TAP4. ch3Time and ch3time share one
    // text, so case is ignored after the number there, unlike in the prefix and the plain rows.
    // ch99999999999Time holds a number too large for a 32-bit int and must be refused, not wrapped
    // into a valid channel.
    const Case cases[] = {
        { "dryWet", "Balance between the dry input and the delay, 0-100 %. The default preset opens at 100 %: the usual place for the delay is an aux return, where the send already carries the dry signal.",
          "原音とディレイのバランス（0〜100 %）。初期プリセットは 100 % で開きます。ディレイは aux リターンで使うことが多く、センド側で原音が確保されるためです。" },
        { "act:page1", "Shows the TAPS page: sixteen panned taps, each with its own position.", "TAPS 画面：定位を振った16本のタップ。" },
        { "preset", "Presets: the ten factory presets, then your own, and saving, renaming and deleting yours. Moving a control afterwards switches a factory preset to Custom and marks your own with *.",
          "プリセット：10 のファクトリープリセットと自分のプリセット、そのセーブ・リネーム・デリート。その後つまみを動かすと、ファクトリーは Custom に切り替わり、自分のプリセットには * を表示します。" },
        { "act:presetNext", "Next preset, in the menu's order: factory presets, then your own.",
          "ひとつ下のプリセットへ（メニューの上から：ファクトリー、自分のプリセット）。" },
        // The mended rows: elevations run 0..90, link-all copies channel 1's time.
        { "particleElevation", "Centre elevation of the cloud, 0 to 90 degrees.", "雲の中心の仰角（0〜90度）。" },
        { "tap4Elevation", "TAP4 height position, 0 to 90 degrees.", "TAP4 の高さ（0〜90度）。" },
        { "linkAll", "Channel 1's delay time sets the time of every channel.", "CH1 のディレイタイムを全チャンネルに適用します。" },
        { "ch3Time", "CH3 delay time, 0-5000 ms.", "CH3 のディレイタイム（0〜5000 ms）。" },
        { "ch3time", "CH3 delay time, 0-5000 ms.", "CH3 のディレイタイム（0〜5000 ms）。" },
        { "ch12Active", "CH12 switches this channel's delay on or off.", "CH12 のディレイのオン／オフ。" },
        { "ch1Timing", "CH1 feel of the synced division: straight, dotted or triplet.", "CH1 の同期ディビジョンの解釈（ストレート／ドット／3連）。" },
        { "tap5On", "TAP5 is switched on or off.", "TAP5 のオン／オフ。" },
        { "tap16Distance", "TAP16 distance from the listener, 0-100 % (100 % = 20 m).", "TAP16 の聴取位置からの距離（0〜100 %、100 %＝20 m）。" },
        { "TAP1ON", nullptr, nullptr },     // the prefix is case-sensitive
        { "ch13Time", nullptr, nullptr },
        { "ch0Time", nullptr, nullptr },
        { "chTime", nullptr, nullptr },
        { "ch3Routing", nullptr, nullptr },  // a tap kind: a "ch" id is never tried as a tap
        { "ch99999999999Time", nullptr, nullptr },
        { "tap17On", nullptr, nullptr },
        { "tap0On", nullptr, nullptr },
        { "tap3Active", nullptr, nullptr },
        { "bypass", nullptr, nullptr },      // the toggle uses "act:bypass"
        { "motionspeed", nullptr, nullptr }, // rows match exactly
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        // Names the id in the message of a failed check inside the loop.
        SCOPED_TRACE (c.id);
        juce::String english ("untouched"), japanese ("untouched");
        const bool known = tnui::hintFor (c.id, english, japanese);
        EXPECT_EQ (known, c.english != nullptr);
        EXPECT_EQ (english, c.english != nullptr ? juce::String (c.english) : juce::String ("untouched"));
        EXPECT_EQ (japanese, c.japanese != nullptr ? juce::String::fromUTF8 (c.japanese) : juce::String ("untouched"));
    }

    // Pins the first and last rows of the table, so a row added at either end shows here.
    EXPECT_EQ (juce::String (tnui::kMorvexHints.front().id), "preset");
    EXPECT_EQ (juce::String (tnui::kMorvexHints.back().id), "particleElevation");
    // A numbered text is the channel or tap name followed by the kind's own text, as CH3 is by its
    // delay time, so the kind's text must bring the space between them. The first kind of each
    // table is checked.
    for (const auto* table : { &tnui::kChannelHintKinds[0], &tnui::kTapHintKinds[0] })
        EXPECT_TRUE (juce::String (table->english).startsWith (" ") && juce::String::fromUTF8 (table->japanese).startsWith (" "));
}

//==============================================================================
class ControlGuide : public EditorRig
{
protected:
    // Runs even after a test that stopped at a failed ASSERT. Without the reset, a test that ends
    // in Japanese would open the next test's editor in Japanese.
    void TearDown() override
    {
        tnui::guideJapanese() = false; // the flag is process-wide
        EditorRig::TearDown();
    }

    // Calls the editor's mouseEnter() directly with an event made for c at its centre, so the real
    // mouse takes no part. c may be a child of the control that carries the hint id, as a knob's
    // slider is.
    void hover (juce::Component& c)
    {
        const auto p = c.getLocalBounds().getCentre().toFloat();
        editor->mouseEnter (tnui::test::mouseEvent (c, p, p, juce::ModifierKeys()));
    }
};

// Hovers a knob, the bare page and a tap's control in turn; the second must change nothing.
TEST_F (ControlGuide, HoveringTheMixKnobShowsItsTextAndTooltip)
{
    auto& e = openEditor();
    EXPECT_EQ (e.hintBar.currentText(), "Hover any control to read what it does.");

    // The mouse enters the knob's slider; the knob carries the hint id.
    hover (e.mixKnob.slider);
    juce::String english, japanese;
    // The expected sentence comes from the table itself, so rewording that hint does not break the
    // checks on the knob.
    ASSERT_TRUE (tnui::hintFor ("dryWet", english, japanese));
    EXPECT_EQ (e.currentHintId, "dryWet");
    EXPECT_EQ (e.hintBar.currentText(), english);
    EXPECT_EQ (e.mixKnob.slider.getTooltip(), english + "  |  " + kGesturesEnglish);

    // An empty part of the page keeps the last hint.
    hover (e.scrollHost.scrollPage);
    EXPECT_EQ (e.hintBar.currentText(), english);

    // A per-page control has its own numbered text.
    hover (*e.tapControls[15]->distance);
    // tapControls counts from 0 and the shown names from 1: index 15 is TAP16.
    EXPECT_EQ (e.hintBar.currentText(), "TAP16 distance from the listener, 0-100 % (100 % = 20 m).");
}

// Compares whole tooltips, in both languages, for controls with different gestures, so a knob's
// line on a button or a missing separator fails.
TEST_F (ControlGuide, EveryTooltipNamesOnlyItsControlsOwnGestures)
{
    auto& e = openEditor();

    struct Case
    {
        // The interface through which controls of different classes are asked for their tooltips.
        juce::SettableTooltipClient* client;
        const char* id;
        const char* english;   ///< the gesture line, empty for a plain button
        const char* japanese;
    };

    // Toggles, buttons, a segment's button, lists, a knob's value box.
    auto* segmentButton = dynamic_cast<juce::SettableTooltipClient*> (e.motionSegment.buttons[2]);
    // The slider's first child is taken as its value box. The cast gives null if that child is no
    // tooltip client, and the assertions below then stop the test before the table uses it.
    auto* valueBox = dynamic_cast<juce::SettableTooltipClient*> (e.outputKnob.slider.getChildComponent (0));
    ASSERT_NE (segmentButton, nullptr);
    ASSERT_NE (valueBox, nullptr);
    const char* knob = "Shift+drag: fine   Click value: type   Double-click: default";
    const char* knobJp = "Shift+ドラッグ：微調整　値クリック：数値入力　ダブルクリック：初期値";
    // Array indexes count from 0 and ids from 1: tapControls[2] goes with tap3Routing,
    // channelControls[0] with ch1Active. The value box expects the same line as its knob.
    const Case cases[] = {
        { &e.bypassToggle, "act:bypass", "Click: on / off", "クリック：オン／オフ" },
        { &e.headphonesToggle, "act:headphones", "Click: on / off", "クリック：オン／オフ" },
        { e.channelControls[0]->active.get(), "ch1Active", "Click: on / off", "クリック：オン／オフ" },
        { &e.topBar.copyButton, "act:copy", "", "" },
        { &e.topBar.previousPresetButton, "act:presetPrev", "", "" },
        { &e.hintBar.guideButton, "act:guide", "", "" },
        { &e.tapsButton, "act:page1", "", "" },
        { segmentButton, "motionType", "Click: choose", "クリック：切り替え" },
        { dynamic_cast<juce::SettableTooltipClient*> (e.channelControls[0]->division->buttons[1]), "ch1Division", "Click: choose", "クリック：切り替え" },
        { &e.presetBox, "preset", "Click: open the list", "クリック：リストを開く" },
        { e.tapControls[2]->routing.get(), "tap3Routing", "Click: open the list", "クリック：リストを開く" },
        { valueBox, "outputGain", knob, knobJp },
        { &e.mixKnob.slider, "dryWet", knob, knobJp },
    };

    for (bool japanese : { false, true })
    {
        // Switches only when the editor is in the other language, so each pass works from either
        // starting state.
        if (e.hintBar.japanese != japanese)
            e.hintBar.switchLanguage();

        for (const auto& c : cases)
        {
            juce::String en, jp;
            ASSERT_TRUE (tnui::hintFor (c.id, en, jp)) << c.id;
            const auto gestures = juce::String::fromUTF8 (japanese ? c.japanese : c.english);
            // With no gestures the separator goes too: the copy button's tooltip is its hint
            // alone, while a toggle's is the hint, the separator and the click line.
            EXPECT_EQ (c.client->getTooltip(), (japanese ? jp : en) + (gestures.isEmpty() ? "" : "  |  " + gestures)) << c.id;
        }
    }

    // An id without text gets the gesture line alone.
    EXPECT_EQ (TavrinMorvexEditor::tooltipFor ("bypass", TavrinMorvexEditor::Gestures::knob, false), kGesturesEnglish);
}

// The language is kept in a process-wide flag, not in an editor, so it must outlast closeEditor()
// and reach the next editor opened.
TEST_F (ControlGuide, LanguageChangesEverythingAtOnceAndCarriesToTheNextEditor)
{
    auto& e = openEditor();
    // Puts a control's hint on show first, so that the click has to translate a text already in
    // the bar.
    hover (e.airKnob);
    EXPECT_EQ (e.hintBar.languageButton.getButtonText(), "EN");
    EXPECT_FALSE (e.hintBar.languageButton.getToggleState());

    clickOn (e.hintBar.languageButton);

    juce::String english, japanese;
    ASSERT_TRUE (tnui::hintFor ("airAmount", english, japanese));
    EXPECT_TRUE (tnui::guideJapanese());
    EXPECT_EQ (e.hintBar.languageButton.getButtonText(), "JP");
    EXPECT_FALSE (e.hintBar.languageButton.getToggleState()); // shows its state in its text, never lit
    EXPECT_EQ (e.hintBar.currentText(), japanese);
    // Only the start is compared, as the gesture line follows the hint.
    EXPECT_TRUE (e.airKnob.slider.getTooltip().startsWith (japanese));

    closeEditor();
    auto& second = openEditor();
    EXPECT_TRUE (second.hintBar.japanese);
    EXPECT_EQ (second.hintBar.languageButton.getButtonText(), "JP");
    // Nothing has been hovered in the new editor, so its bar holds the opening sentence, already
    // in Japanese.
    EXPECT_EQ (second.hintBar.currentText(), juce::String::fromUTF8 ("各コントロールにマウスを重ねると説明が表示されます。"));
    EXPECT_TRUE (second.mixKnob.slider.getTooltip().endsWith (kGesturesJapanese));

    // Switching back must reach the knob's tooltip at once, with no hover in between.
    clickOn (second.hintBar.languageButton);
    EXPECT_FALSE (tnui::guideJapanese());
    EXPECT_TRUE (second.mixKnob.slider.getTooltip().endsWith (kGesturesEnglish));
}

// Turning the guide off silences its texts but must not stop it from tracking the control under
// the mouse.
TEST_F (ControlGuide, GuideOffKeepsFollowingTheMouse)
{
    auto& e = openEditor();
    hover (e.roomKnob);
    clickOn (e.hintBar.guideButton);

    EXPECT_FALSE (e.hintBar.guideOn);
    EXPECT_EQ (e.hintBar.guideButton.getButtonText(), "GUIDE OFF");
    EXPECT_EQ (e.hintBar.currentText(), "Control guide is off. Press GUIDE ON to show descriptions.");
    // Off, the guide silences the tooltips too; the hint bar keeps its sentence.
    EXPECT_EQ (e.roomKnob.slider.getTooltip(), "");
    // The button that turns the guide on again loses its tooltip like the rest, so its label and
    // the bar's sentence are what explain it.
    EXPECT_EQ (e.hintBar.guideButton.getTooltip(), "");
    EXPECT_EQ (e.headphonesToggle.getTooltip(), "");
    EXPECT_EQ (e.tapControls[0]->routing->getTooltip(), "");

    // While the guide is off, the id still moves from the room knob to lowCut. Turning it on then
    // shows the low cut's text without another hover.
    hover (e.lowCutKnob);
    EXPECT_EQ (e.currentHintId, "lowCut");
    clickOn (e.hintBar.guideButton);
    // The button's text names the present state, not what a click would do.
    EXPECT_EQ (e.hintBar.guideButton.getButtonText(), "GUIDE ON");
    EXPECT_EQ (e.hintBar.currentText(), "Low cut of the wet signal, 20-1000 Hz.");
    EXPECT_TRUE (e.roomKnob.slider.getTooltip().startsWith ("Room size"));
    EXPECT_TRUE (e.hintBar.guideButton.getTooltip().startsWith ("Turn the control guide"));
    EXPECT_TRUE (e.headphonesToggle.getTooltip().startsWith ("Headphone preview"));
}

// Walks the component tree below the page and counts the components with a hint id. getChildren()
// returns hidden components too, so controls of a page not on show are counted.
TEST_F (ControlGuide, EveryControlOnThePageCarriesAHintId)
{
    auto& e = openEditor();
    int hinted = 0;
    // A std::function, because the lambda calls itself through the reference it captures.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // A component without the property gives an empty string and is not counted, but its
        // children are still visited.
        const auto id = c.getProperties()["hintId"].toString();
        if (id.isNotEmpty())
        {
            ++hinted;
            juce::String english, japanese;
            // Every id names a text, except those of parameters the table leaves out.
            EXPECT_TRUE (tnui::hintFor (id, english, japanese) || id == "mode") << id;
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    // The sum below comes to 276, with 72 from 12 channels of 6 controls and 160 from 16 taps of
    // 10. A control added with an id, or one that loses its id, changes the count, so the sum must
    // be kept in step with the page.
    visit (e.scrollHost.scrollPage);

    // 13 actions and the preset box, 16 global controls, 12 x 6 channel, 16 x 10 tap and 12 particle
    // controls, the view switch and the echogram.
    EXPECT_EQ (hinted, 14 + 16 + 72 + 160 + 12 + 2);
}

} // namespace
} // namespace tnmx_test

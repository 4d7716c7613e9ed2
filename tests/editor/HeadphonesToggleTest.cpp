// The headphone preview in the editor: the HEADPHONES toggle in the top bar
// switches the processor and follows whatever else switched it (a restored
// session, A/B, a user preset, which leave it as the state says); the
// footer's badge shows exactly while it is on; the hint bar says what it
// does; the toggle lies on nothing in the bar in either mode at any zoom.

#include "editor/ControlOverlaps.h"
#include "editor/PaintRig.h"

#include "support/HostSession.h"
#include "support/UserData.h"
#include "ui/Hints.h"

namespace tnmx_test
{
namespace
{

using tnmx::test::saveState;

class HeadphonesToggle : public PaintRig
{
protected:
    tnmx::test::ScopedUserData userData; // the user preset below goes to a temporary folder

    bool toggleLit() const { return editor->headphonesToggle.getToggleState(); }

    void hover (juce::Component& c)
    {
        const auto p = c.getLocalBounds().getCentre().toFloat();
        editor->mouseEnter (tnui::test::mouseEvent (c, p, p, juce::ModifierKeys()));
    }

    /** The badge as the footer paints it: its fill and its word, or null. */
    const tnui::test::RecordedText* paintedBadge()
    {
        const auto& r = paintPage();
        const auto area = EditorGeometry::footerBadgeArea (editor->contentHeight);
        bool filled = false;
        for (const auto& s : r.shapes)
            filled = filled || (s.rectangle && s.bounds == area && s.colour == accent());
        const auto* word = r.find ("HEADPHONES");
        if (word == nullptr)
            return nullptr;
        EXPECT_TRUE (filled) << "the word without its fill";
        EXPECT_TRUE (area.contains (word->box.getCentre())) << word->box.toString();
        EXPECT_EQ (word->colour, tnui::Colours::cream);
        return word;
    }
};

TEST_F (HeadphonesToggle, ToggleSwitchesTheProcessorAndFollowsWhatElseSwitchesIt)
{
    EXPECT_FALSE (toggleLit());
    EXPECT_EQ (tnui::LookAndFeel::roleOf (editor->headphonesToggle), tnui::Roles::danger);
    EXPECT_EQ (editor->headphonesToggle.getButtonText(), "HEADPHONES");

    // Clicks: on, then off again, the processor's switch with them.
    for (const bool expected : { true, false })
    {
        clickOn (editor->headphonesToggle);
        EXPECT_EQ (processor().isHeadphonePreviewOn(), expected);
        EXPECT_EQ (toggleLit(), expected);
    }

    // Sessions saved with the switch on and off; the processor itself is
    // restored, as a host does, and the toggle follows within one tick.
    processor().setHeadphonePreview (true);
    const auto savedOn = saveState (processor());
    processor().setHeadphonePreview (false);
    const auto savedOff = saveState (processor());
    auto withoutFlag = tnmx::test::stateXml (processor());
    withoutFlag->removeAttribute ("headphonePreview");
    const auto savedWithout = tnmx::test::wrap (*withoutFlag);
    ASSERT_TRUE (processor().saveUserPreset ("Phones Check").wasOk()); // user presets leave the switch out

    struct Case
    {
        const char* name;
        bool before;
        std::function<void()> action;
        bool after;
    };
    const Case cases[] = {
        { "session saved on", false, [&] { processor().setStateInformation (savedOn.getData(), (int) savedOn.getSize()); }, true },
        { "session saved off", true, [&] { processor().setStateInformation (savedOff.getData(), (int) savedOff.getSize()); }, false },
        { "session without the switch", true, [&] { processor().setStateInformation (savedWithout.getData(), (int) savedWithout.getSize()); }, false },
        { "B while on", true, [&] { clickOn (editor->topBar.bButton); }, true },
        { "A while off", false, [&] { clickOn (editor->topBar.aButton); }, false },
        { "COPY while on", true, [&] { clickOn (editor->topBar.copyButton); }, true },
        { "user preset while on", true, [&] { ASSERT_TRUE (processor().loadUserPreset (processor().userPresetFolder().fileFor ("Phones Check")).wasOk()); }, true },
        { "factory preset while on", true, [&] { processor().applyFactoryPreset (3); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor().setHeadphonePreview (c.before);
        tick();
        ASSERT_EQ (toggleLit(), c.before);
        c.action();
        tick();
        EXPECT_EQ (processor().isHeadphonePreviewOn(), c.after);
        EXPECT_EQ (toggleLit(), c.after);
    }

    // A new editor shows the switch from the start.
    processor().setHeadphonePreview (true);
    closeEditor();
    openEditor();
    EXPECT_TRUE (toggleLit());
}

TEST_F (HeadphonesToggle, BadgeShowsExactlyWhileTheSwitchIsOnAndTheHintBarSaysWhatItDoes)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    juce::String english, japanese;
    ASSERT_TRUE (tnui::hintFor ("act:headphones", english, japanese));
    EXPECT_TRUE (english.contains ("binaural"));

    for (const bool detail : { false, true })
        for (const bool on : { true, false, true })
        {
            SCOPED_TRACE (juce::String (detail ? "detail" : "compact") + (on ? ", on" : ", off"));
            editor->showHint ("dryWet");
            show (0, detail);
            // Switched by the processor (a session), not by the toggle.
            processor().setHeadphonePreview (on);
            tick();

            const auto* badge = paintedBadge();
            EXPECT_EQ (badge != nullptr, on);
            EXPECT_EQ (toggleLit(), on);
            // The footer's line ends short of the badge.
            const auto* footer = recording->findStartingWith ("7.1.4");
            ASSERT_NE (footer, nullptr) << recording->allTexts();
            if (on)
            {
                EXPECT_LT (footer->box.getRight(), EditorGeometry::footerBadgeArea (editor->contentHeight).getX());
            }

            // Coming on, the hint bar explains it; going off leaves the last hint.
            EXPECT_EQ (editor->hintBar.currentText(), on ? english : juce::String (editor->hintBar.hintEnglish));
            EXPECT_EQ (editor->currentHintId, on ? "act:headphones" : "dryWet");
            processor().setHeadphonePreview (false);
            tick();
        }

    // Hovering the toggle shows its text, in either language.
    hover (editor->headphonesToggle);
    EXPECT_EQ (editor->hintBar.currentText(), english);
    editor->hintBar.switchLanguage();
    EXPECT_EQ (editor->hintBar.currentText(), japanese);
    editor->hintBar.switchLanguage();
}

TEST_F (HeadphonesToggle, ToggleLiesOnNothingInTheBarInBothModesAtEveryZoom)
{
    for (const int step : TavrinMorvexEditor::kZoomSteps)
        for (const bool detail : { false, true })
        {
            SCOPED_TRACE (juce::String (step) + (detail ? " % detail" : " % compact"));
            editor->setExpanded (detail);
            editor->setZoom (step);
            auto& bar = editor->topBar;
            const auto toggle = editor->headphonesToggle.getBounds();
            ASSERT_EQ (editor->headphonesToggle.getParentComponent(), &bar);
            EXPECT_TRUE (editor->headphonesToggle.isVisible());
            EXPECT_TRUE (bar.getLocalBounds().contains (toggle)) << toggle.toString();
            EXPECT_EQ (toggle.getHeight(), bar.getHeight());
            EXPECT_FALSE (toggle.intersects (bar.getStatusArea())) << bar.getStatusArea().toString();
            for (auto* other : bar.getChildren())
            {
                if (other != &editor->headphonesToggle)
                {
                    EXPECT_FALSE (toggle.intersects (other->getBounds())) << controlName (*other) << " " << other->getBounds().toString();
                }
            }
            // Bypass beside it, as far from it as bypass is from the detail button.
            EXPECT_EQ (editor->bypassToggle.getX() - toggle.getRight(), bar.detailButton.getX() - editor->bypassToggle.getRight());
            EXPECT_GE (toggle.getX() - bar.copyButton.getRight(), 8);
        }
}

} // namespace
} // namespace tnmx_test

// The window's zoom: the whole page scaled as vectors in steps of 75 to 200 %,
// from the brand panel's menu and the Ctrl keys; saved with the state (100 %
// when a state has none), and the last one chosen the default of a new
// instance, kept in the per-user preferences file (a temporary one here).

#include "editor/ControlOverlaps.h"
#include "editor/EditorRig.h"

#include "presets/Preferences.h"
#include "presets/UserFolders.h"
#include "support/UserData.h"

namespace tnmx_test
{
namespace
{

class Zoom : public EditorRig
{
protected:
    tnmx::test::ScopedUserData userData; // before the rig's processor reads the preferences
};

TEST_F (Zoom, StepsScaleTheWholePageAndSizeTheWindow)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getZoom(), 100);

    for (const int step : TavrinMorvexEditor::kZoomSteps)
        for (bool detail : { false, true })
        {
            SCOPED_TRACE (juce::String (step) + (detail ? " % detail" : " % compact"));
            e.setExpanded (detail);
            e.setZoom (step);
            const float z = (float) step / 100.0f;
            // The page is the same page, in page pixels, drawn scaled.
            EXPECT_FLOAT_EQ (e.scrollHost.getTransform().mat00, z);
            EXPECT_FLOAT_EQ (e.scrollHost.getTransform().mat11, z);
            EXPECT_EQ (e.scrollHost.scrollPage.getWidth(), juce::jmax (e.contentWidth, e.scrollHost.getWidth() - 10));
            const auto expected = TavrinMorvexEditor::windowSizeFor (e.screenRoomForWindow(), (int) std::lround (e.contentWidth * step / 100.0),
                                                                     (int) std::lround (e.contentHeight * step / 100.0));
            EXPECT_EQ (e.getWidth(), expected.x);
            EXPECT_EQ (e.getHeight(), expected.y);
            // A point of the page lands where the zoom puts it in the window.
            const auto tapsButton = e.getLocalArea (&e.scrollHost.scrollPage, e.tapsButton.getBounds());
            EXPECT_NEAR (tapsButton.getX(), e.tapsButton.getX() * z, 1.0f);
            EXPECT_NEAR (tapsButton.getWidth(), e.tapsButton.getWidth() * z, 1.0f);
            // Nothing overlaps at any zoom.
            EXPECT_TRUE (overlappingControls (e).empty()) << describe (overlappingControls (e));
        }

    // Between the steps: the nearest one.
    e.setZoom (160);
    EXPECT_EQ (e.getZoom(), 150);
    e.setZoom (20);
    EXPECT_EQ (e.getZoom(), 75);
}

TEST_F (Zoom, MenuAndKeysStepThroughTheZoom)
{
    auto& e = openEditor();
    const auto ctrl = [] (int code) { return juce::KeyPress (code, juce::ModifierKeys::commandModifier, (juce::juce_wchar) code); };

    struct Step
    {
        juce::KeyPress key;
        int zoom;
    };
    const Step steps[] = {
        { ctrl ('='), 125 }, { ctrl ('+'), 150 }, { ctrl ('+'), 175 }, { ctrl ('+'), 200 }, { ctrl ('+'), 200 },
        { ctrl ('-'), 175 }, { ctrl ('0'), 100 }, { ctrl ('-'), 75 },  { ctrl ('-'), 75 },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (e.keyPressed (s.key)) << s.key.getTextDescription();
        EXPECT_EQ (e.getZoom(), s.zoom) << s.key.getTextDescription();
    }
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('+', {}, '+'))); // without Ctrl, not ours

    // The menu: the six steps, the current one ticked; choosing one sets it.
    auto menu = e.zoomMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
            items.add (it.getItem().text + (it.getItem().isTicked ? " *" : ""));
    EXPECT_EQ (items.joinIntoString (", "), "75 % *, 100 %, 125 %, 150 %, 175 %, 200 %");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "150 %")
            it.getItem().action();
    EXPECT_EQ (e.getZoom(), 150);
}

TEST_F (Zoom, TheResizeCornerSnapsToTheSteps)
{
    auto& e = openEditor();
    auto* corner = e.getConstrainer();
    ASSERT_NE (corner, nullptr);
    const auto sizeAt = [&e] (int step) { return e.windowSizeAtZoom (step); };

    struct Case
    {
        juce::Point<int> dragged;
        int zoom;
    };
    // Compact mode on an unbounded screen: 980 x 508 at 100 %, 1225 x 629 at 125 %, 1470 x 749 at 150 %.
    const Case cases[] = {
        { { 1000, 520 }, 100 }, { { 1200, 600 }, 125 }, { { 1500, 760 }, 150 }, { { 2400, 1800 }, 200 },
        { { 700, 300 }, 75 },   { { 990, 500 }, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragged.toString());
        // As the corner does: the dragged bounds through the constraint, applied to the editor.
        corner->setBoundsForComponent (&e, e.getBounds().withSize (c.dragged.x, c.dragged.y), false, false, true, true);
        EXPECT_EQ (e.getZoom(), c.zoom);
        EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), sizeAt (c.zoom));
        EXPECT_FLOAT_EQ (e.scrollHost.getTransform().mat00, (float) c.zoom / 100.0f);
    }
    EXPECT_EQ (processor().getUiZoomPercent(), 100);
}

TEST_F (Zoom, SavedWithTheStateAndTheLastChoiceIsTheDefault)
{
    auto& e = openEditor();
    e.setZoom (150);
    juce::MemoryBlock saved;
    processor().getStateInformation (saved);
    closeEditor();

    // The last choice went to the preferences file, and a new instance starts with it.
    EXPECT_EQ (tnmx::Preferences::read (tnmx::UserFolders::preferencesFile()).editorZoomPercent, 150);
    {
        TavrinMorvexProcessor fresh;
        EXPECT_EQ (fresh.getUiZoomPercent(), 150);
    }

    // A session saved at 150 % opens at 150 % whatever the default became.
    auto& second = openEditor();
    second.setZoom (75);
    closeEditor();
    processor().setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (openEditor().getZoom(), 150);
    closeEditor();

    // A state without the attribute (saved before there was a zoom) opens at 100 %.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getIntAttribute ("uiZoom"), 150);
    xml->removeAttribute ("uiZoom");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    processor().setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (processor().getUiZoomPercent(), 100);
    EXPECT_EQ (openEditor().getZoom(), 100);
}

TEST_F (Zoom, SnapshotsAtSeventyFiveOneHundredAndTwoHundred)
{
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    runAudio (2);
    auto& e = openEditor();
    for (const int step : { 75, 100, 200 })
        for (bool detail : { false, true })
        {
            e.setExpanded (detail);
            e.setZoom (step);
            e.choosePage (1);
            runAudio (2);
            tick();
            tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()),
                                 "editor-zoom-" + juce::String (step) + (detail ? "-detail" : "-compact"));
        }
}

} // namespace
} // namespace tnmx_test

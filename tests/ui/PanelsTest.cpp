// The panels that frame the editor: their layouts at normal and extreme
// sizes, the pixels that show what they decided, and a PNG of each.

#include "UiTestSupport.h"

#include "ui/BrandPanel.h"
#include "ui/Caption.h"
#include "ui/Fonts.h"
#include "ui/HintBar.h"
#include "ui/Hints.h"
#include "ui/LookAndFeel.h"
#include "ui/ScrollHost.h"
#include "ui/TopBar.h"

namespace
{

using tnui::Colours;
using tnui::test::pixelIs;
using Rect = juce::Rectangle<int>;

// Each test builds a panel on its own, sets its bounds without a window, then checks child
// rectangles, fields or the pixels of a snapshot. Layout tests run tables of sizes with
// hand-worked rectangles, while drawing tests look for ink in fixed rows and columns, so a changed
// margin or font size in a panel must be changed here too. The last test also saves each panel as
// a PNG and reuses the ink-search helpers defined above it. The tests share nothing but the look
// and feel, which is made anew for each of them.
class PanelsTest : public ::testing::Test
{
protected:
    // The first colour is the accent that the hint bar's stripe is expected to take. As a fixture
    // member it outlives the panels, which are locals of the test bodies.
    tnui::LookAndFeel look { Colours::delay, Colours::cream };
};

//==============================================================================
TEST_F (PanelsTest, TopBarCutsItsRowFromBothEnds)
{
    // The rectangles are in the bar's own coordinates. In the row without controls, `preset` and
    // `bypass` stay empty and are not compared.
    struct Case
    {
        int width;
        bool withControls;
        Rect preset, previous, next, a, b, copy, detail, bypass, status;
    };
    // Worked for 692: neighbouring buttons overlap by one pixel (the preset box ends at 206, the
    // previous button starts at 205). From the right, detail takes 692 - 92 = 600, and bypass ends
    // 8 before it, 600 - 8 - 86 = 506. The status runs from 12 after copy (398 + 12 = 410) to 12
    // before bypass (494), so it is 84 wide. At 912 only the right-hand pieces move and the status
    // grows by the same 220.
    const Case cases[] = {
        { 692, true, { 0, 0, 206, 32 }, { 205, 0, 26, 32 }, { 230, 0, 26, 32 }, { 266, 0, 34, 32 }, { 299, 0, 34, 32 },
          { 340, 0, 58, 32 }, { 600, 0, 92, 32 }, { 506, 0, 86, 32 }, { 410, 0, 84, 32 } },
        { 912, true, { 0, 0, 206, 32 }, { 205, 0, 26, 32 }, { 230, 0, 26, 32 }, { 266, 0, 34, 32 }, { 299, 0, 34, 32 },
          { 340, 0, 58, 32 }, { 820, 0, 92, 32 }, { 726, 0, 86, 32 }, { 410, 0, 304, 32 } },
        // Too narrow: the later pieces get what is left, down to nothing.
        { 300, true, { 0, 0, 206, 32 }, { 205, 0, 26, 32 }, { 230, 0, 26, 32 }, { 266, 0, 34, 32 }, { 299, 0, 0, 32 },
          { 300, 0, 0, 32 }, { 300, 0, 0, 32 }, { 300, 0, 0, 32 }, { 312, 0, 0, 32 } },
        { 500, true, { 0, 0, 206, 32 }, { 205, 0, 26, 32 }, { 230, 0, 26, 32 }, { 266, 0, 34, 32 }, { 299, 0, 34, 32 },
          { 340, 0, 58, 32 }, { 408, 0, 92, 32 }, { 398, 0, 2, 32 }, { 410, 0, 0, 32 } },
        { 100, false, {}, { 99, 0, 0, 32 }, { 98, 0, 0, 32 }, { 100, 0, 0, 32 }, { 99, 0, 0, 32 }, { 100, 0, 0, 32 },
          { 100, 0, 0, 32 }, {}, { 112, 0, 0, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Declared before its controls, so they are destroyed first and the bar has to cope with
        // that at the end of every pass.
        tnui::TopBar bar;
        juce::ComboBox presetBox;
        juce::ToggleButton bypass ("BYPASS");
        if (c.withControls)
            bar.setControls (&presetBox, &bypass);
        // The offset 262, 16 must not show up in any expected rectangle, since children are placed
        // relative to the bar.
        bar.setBounds (262, 16, c.width, 32);

        if (c.withControls)
        {
            EXPECT_EQ (presetBox.getParentComponent(), &bar);
            EXPECT_TRUE (presetBox.isVisible());
            EXPECT_EQ (presetBox.getBounds(), c.preset);
            EXPECT_EQ (bypass.getBounds(), c.bypass);
        }
        // Checked with and without controls: the preset box's 206 pixels stay reserved when there
        // is no box, which is why a 100 pixel bar has nothing left for these buttons.
        EXPECT_EQ (bar.previousPresetButton.getBounds(), c.previous);
        EXPECT_EQ (bar.nextPresetButton.getBounds(), c.next);
        EXPECT_EQ (bar.aButton.getBounds(), c.a);
        EXPECT_EQ (bar.bButton.getBounds(), c.b);
        EXPECT_EQ (bar.copyButton.getBounds(), c.copy);
        EXPECT_EQ (bar.detailButton.getBounds(), c.detail);
        EXPECT_EQ (bar.getStatusArea(), c.status);
    }

    // The headphones toggle left of bypass, as far from it as bypass is from
    // the detail button; the status word keeps what is left (in the compact
    // bar, nothing), and a bar too narrow gives it nothing either.
    struct WithHeadphones
    {
        int width;
        Rect headphones, bypass, status;
    };
    // At 692 the toggle ends 8 before bypass (498) and starts at 498 - 92 = 406. The status would
    // have to end at 394, before its own start at 410, so its width is 0. At 912 it runs from 410
    // to 626 - 12 = 614, which is 204. At 500 bypass has already taken the last 2 pixels.
    for (const auto& c : { WithHeadphones { 692, { 406, 0, 92, 32 }, { 506, 0, 86, 32 }, { 410, 0, 0, 32 } },
                           WithHeadphones { 912, { 626, 0, 92, 32 }, { 726, 0, 86, 32 }, { 410, 0, 204, 32 } },
                           WithHeadphones { 500, { 398, 0, 0, 32 }, { 398, 0, 2, 32 }, { 410, 0, 0, 32 } } })
    {
        SCOPED_TRACE ("headphones, " + juce::String (c.width));
        tnui::TopBar bar;
        juce::ComboBox presetBox;
        juce::ToggleButton bypass ("BYPASS"), headphones ("HEADPHONES");
        bar.setControls (&presetBox, &bypass, &headphones);
        bar.setBounds (262, 16, c.width, 32);
        EXPECT_EQ (headphones.getParentComponent(), &bar);
        EXPECT_EQ (headphones.getBounds(), c.headphones);
        EXPECT_EQ (bar.getStatusArea(), c.status);
        EXPECT_EQ (bypass.getBounds(), c.bypass);
    }
}

TEST_F (PanelsTest, TopBarForgetsControlsDeletedBeforeIt)
{
    tnui::TopBar bar;
    auto presetBox = std::make_unique<juce::ComboBox>();
    auto bypass = std::make_unique<juce::ToggleButton> ("BYPASS");
    bar.setControls (presetBox.get(), bypass.get());
    // Lays the controls out once while they are alive, so the bar has really used them before they
    // go.
    bar.setBounds (0, 0, 692, 32);

    // The editor deletes its controls first. A component allocated right
    // after takes the freed memory (the allocator reuses it at once), so a
    // bar that kept the old address would lay the stranger out.
    const void* oldAddress = presetBox.get();
    presetBox.reset();
    bypass.reset();
    auto stranger = std::make_unique<juce::ComboBox>();
    // Bounds that match no slot of the bar, so that any layout of this component would show.
    stranger->setBounds (1, 2, 3, 4);
    // Tells in a failure message whether the address was in fact reused; the checks hold in both
    // cases.
    SCOPED_TRACE (stranger.get() == oldAddress ? "at the freed address" : "elsewhere");

    // The size has to differ from 692, because JUCE calls resized() only when the size changes,
    // and without that call no layout would run.
    bar.setSize (912, 32);
    EXPECT_EQ (stranger->getBounds(), Rect (1, 2, 3, 4));
    // The rest of the bar is still laid out as in the 912 row above, even with its controls gone.
    EXPECT_EQ (bar.detailButton.getBounds(), Rect (820, 0, 92, 32));
    EXPECT_EQ (bar.getStatusArea(), Rect (410, 0, 304, 32));

    // Controls replaced by new ones leave the bar; the new ones are laid out.
    juce::ComboBox first, second;
    // Null is a valid argument and leaves that control out. No resize follows, so the bounds
    // checked below must come from setControls itself.
    bar.setControls (&first, nullptr);
    bar.setControls (&second, nullptr);
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_EQ (second.getParentComponent(), &bar);
    EXPECT_EQ (second.getBounds(), Rect (0, 0, 206, 32));
}

TEST_F (PanelsTest, TopBarDrawsItsStatusRightAligned)
{
    tnui::TopBar bar;
    bar.setBounds (0, 0, 692, 32);
    const auto area = bar.getStatusArea();

    // Taken before any status is set, to prove that the area is plain background and that ink
    // found later comes from the text.
    const auto empty = tnui::test::snapshot (bar, look, Colours::paper);
    bar.setStatusText ("WET KILL");
    const auto shown = tnui::test::snapshot (bar, look, Colours::paper);

    // Start values beyond any real column, so the first inked pixel replaces both; `right` still
    // at -1 means that no ink was found.
    int left = 10000, right = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            EXPECT_EQ (empty.getPixelAt (x, y), Colours::paper);
            if (tnui::test::channelDistance (shown.getPixelAt (x, y), Colours::paper) > 40)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        }
    ASSERT_GE (right, 0) << "no status text drawn";
    // The area covers columns 410 to 493, so the last ink must lie at 490 or later. The four
    // pixels allow for the blank edge of the last letter.
    EXPECT_GE (right, area.getRight() - 4);
    EXPECT_GT (left, area.getX() + 8);   // right-aligned: room left over on its left
}

//==============================================================================
/** Is the brand panel's echo icon drawn (its baseline, in the text colour)? */
bool showsIcon (const juce::Image& panel, int height)
{
    // The baseline lies 114 above the bottom edge, for example at 678 in a panel 792 high, so the
    // sampled points move with the height.
    const int baseline = height - 150 + 36;
    // Both points must match the text colour almost exactly, so one stray light pixel is not taken
    // for the icon.
    return tnui::test::channelDistance (panel.getPixelAt (50, baseline - 1), Colours::cream) <= 3
        && tnui::test::channelDistance (panel.getPixelAt (59, baseline - 7), Colours::cream) <= 3;
}

TEST_F (PanelsTest, BrandPanelShowsItsIconFrom361PixelsUp)
{
    struct Case
    {
        int height;
        bool compact, icon;
    };
    // 360 and 361 are the two sides of the limit. The compact rows, 482 with the icon and 300
    // without, show that the height decides and not the mode.
    const Case cases[] = { { 360, false, false }, { 361, false, true }, { 482, true, true },
                           { 792, false, true }, { 300, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        tnui::BrandPanel panel (tnui::delayProduct());
        panel.setCompact (c.compact);
        panel.setBounds (0, 0, 236, c.height);
        const auto image = tnui::test::snapshot (panel, look);

        // A corner away from text and icon, to show that the panel painted its ground at all;
        // otherwise a missing icon would prove nothing.
        EXPECT_TRUE (pixelIs (image, 5, 5, Colours::delay));
        EXPECT_EQ (showsIcon (image, c.height), c.icon);
    }

    auto noIcon = tnui::delayProduct();
    // At 792 the height alone would allow the icon, as in the table above, so only the null
    // pointer can be what hides it.
    noIcon.icon = nullptr;
    tnui::BrandPanel panel (noIcon);
    panel.setBounds (0, 0, 236, 792);
    EXPECT_FALSE (showsIcon (tnui::test::snapshot (panel, look), 792));
}

TEST_F (PanelsTest, SecondNameLineMovesTheSubtitleOneLineDown)
{
    // A blank second line counts as a line but draws nothing, so the subtitle
    // is the only thing that moves.
    std::array<int, 2> subtitleTop {};
    for (int lines = 1; lines <= 2; ++lines)
    {
        auto product = tnui::delayProduct();
        // A single space is not an empty string, which is what makes it count as a line.
        product.nameLine2 = lines == 2 ? " " : "";
        tnui::BrandPanel panel (product);
        panel.setBounds (0, 0, 236, 792);
        const auto image = tnui::test::snapshot (panel, look);

        int top = -1;
        // Starts below the first name line: that begins at 112 and its 34 pixel type needs about
        // 1.2 x 34 = 41 rows. Starting higher would find the name instead of the subtitle. Both
        // loops stop at the first inked pixel, so `top` is the highest row.
        for (int y = 112 + 41; y < 300 && top < 0; ++y)
            for (int x = 22; x < 184 && top < 0; ++x)
                if (tnui::test::channelDistance (image.getPixelAt (x, y), Colours::delay) > 60)
                    top = y;
        ASSERT_GE (top, 0);
        subtitleTop[(size_t) lines - 1] = top;
    }
    // One line is 1.12 x 34 = 38.08 pixels, but the measured tops are whole rows, so a difference
    // of 38 or 39 passes.
    EXPECT_NEAR (subtitleTop[1] - subtitleTop[0], 1.12 * 34.0, 1.0);
}

//==============================================================================
TEST_F (PanelsTest, HintBarChoosesItsTextAndPlacesItsButtons)
{
    struct Case
    {
        const char* name;
        bool guideOn, japanese;
        const char *hintEnglish, *hintJapanese;
        // A juce::String because the Japanese text must be decoded with fromUTF8; JUCE's plain
        // char constructor expects ASCII.
        juce::String expected;
    };
    // The order of precedence: guide off wins over a hint that is set, a hint wins over the idle
    // text, and the language flag then picks one of the pair.
    const Case cases[] = {
        { "hint, English", true, false, "Mix hint", "MIX JA", "Mix hint" },
        { "hint, Japanese", true, true, "Mix hint", "MIX JA", "MIX JA" },
        { "no hint: idle text", true, false, "", "", "idle en" },
        { "no hint: Japanese idle text", true, true, "", "", "idle ja" },
        { "guide off, English", false, false, "Mix hint", "MIX JA", "Control guide is off. Press GUIDE ON to show descriptions." },
        { "guide off, Japanese", false, true, "Mix hint", "MIX JA", juce::String::fromUTF8 ("説明はオフです。[GUIDE ON] で表示します。") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tnui::HintBar bar;
        bar.idleEnglish = "idle en";
        bar.idleJapanese = "idle ja";
        bar.guideOn = c.guideOn;
        bar.japanese = c.japanese;
        bar.hintEnglish = c.hintEnglish;
        bar.hintJapanese = c.hintJapanese;
        // The text depends on the fields alone, so the bar needs neither bounds nor painting here.
        EXPECT_EQ (bar.currentText(), c.expected);
    }

    tnui::HintBar bar;
    bar.setBounds (262, 451, 692, 30);
    // Cut from the right: 8 pixels of margin put guide at 692 - 8 - 92 = 592, and a gap of 6 puts
    // language at 592 - 6 - 44 = 542. Four pixels stay free above and below.
    EXPECT_EQ (bar.guideButton.getBounds(), Rect (592, 4, 92, 22));
    EXPECT_EQ (bar.languageButton.getBounds(), Rect (542, 4, 44, 22));
    bar.setBounds (0, 0, 100, 30); // narrower than its buttons: nothing negative
    EXPECT_GE (bar.languageButton.getWidth(), 0);
}

TEST_F (PanelsTest, HintBarStripeTakesTheAccentOfItsLook)
{
    tnui::HintBar bar;
    bar.setBounds (0, 0, 400, 30);
    // Column 1 at half height lies inside the stripe on the left edge.
    EXPECT_TRUE (pixelIs (tnui::test::snapshot (bar, look, Colours::cream), 1, 15, Colours::delay));

    // A look that is not the project's own has no accent to offer, so the stripe falls back to
    // ink.
    juce::LookAndFeel_V4 plain;
    const auto other = tnui::test::snapshot (bar, plain, Colours::cream);
    EXPECT_TRUE (pixelIs (other, 1, 15, Colours::ink));
    // Column 8 is past the stripe and row 2 is above the text, so this reads the bar's ground: ink
    // at 13/255 opacity over whatever lies behind.
    EXPECT_TRUE (pixelIs (other, 8, 2, Colours::cream.overlaidWith (Colours::ink.withAlpha ((juce::uint8) 0x0D))));
}

//==============================================================================
TEST_F (PanelsTest, ScrollHostKeepsThePageAtLeastAsLargeAsContentAndView)
{
    struct Case
    {
        const char* name;
        int width, height, contentWidth, contentHeight;
        int pageWidth, pageHeight;
        bool vertical, horizontal;
    };
    // A visible bar takes 10 pixels from the view, and the page is the larger of content and
    // remaining view in each direction. In the third case 482 does not fit into 400, so the
    // vertical bar shows and the width is max (980, 1200 - 10) = 1190. In the fourth the
    // horizontal bar leaves max (482, 600 - 10) = 590.
    const Case cases[] = {
        { "large window", 1200, 800, 980, 482, 1200, 800, false, false },
        { "small window: both bars", 720, 400, 980, 482, 980, 482, true, true },
        { "too low only: room for the vertical bar", 1200, 400, 980, 482, 1190, 482, true, false },
        { "too narrow only: room for the horizontal bar", 720, 600, 980, 482, 980, 590, false, true },
        { "detail page on a small screen", 984, 620, 1200, 792, 1200, 792, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tnui::ScrollHost host;
        host.setContentSize (c.contentWidth, c.contentHeight);
        host.setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (host.viewport.getBounds(), Rect (0, 0, c.width, c.height));
        EXPECT_EQ (host.scrollPage.getWidth(), c.pageWidth);
        EXPECT_EQ (host.scrollPage.getHeight(), c.pageHeight);
        EXPECT_EQ (host.viewport.getVerticalScrollBar().isVisible(), c.vertical);
        EXPECT_EQ (host.viewport.getHorizontalScrollBar().isVisible(), c.horizontal);
        // The expected page sizes 1190 and 590 rest on this thickness; change them together.
        EXPECT_EQ (host.viewport.getScrollBarThickness(), 10);
        EXPECT_EQ (host.viewport.getViewedComponent(), &host.scrollPage);
        EXPECT_EQ (host.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
        // An opaque component promises JUCE to fill all of its area, as what lies behind is not
        // painted. The page must therefore paint every pixel, including the part beyond the
        // content.
        EXPECT_TRUE (host.scrollPage.isOpaque());
    }
}

//==============================================================================
/** The first row from `top` to `bottom` (exclusive) in which a pixel of
    columns x0..x1 (exclusive) stands out from `background`; -1 for none. */
int firstInkedRow (const juce::Image& image, int top, int bottom, int x0, int x1, juce::Colour background)
{
    // Goes row by row from the top, so the first hit is the topmost one. An empty range gives -1.
    for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x)
            if (tnui::test::channelDistance (image.getPixelAt (x, y), background) > 60)
                return y;
    return -1;
}

/** Whether a pixel of `area` stands out from `background`. */
bool inkedIn (const juce::Image& image, Rect area, juce::Colour background)
{
    // An area without width or height counts as not inked.
    return firstInkedRow (image, area.getY(), area.getBottom(), area.getX(), area.getRight(), background) >= 0;
}

// The snapshots are for people to look at; the checks below hold what is
// easy to miss by eye and plain to a user.
TEST_F (PanelsTest, SnapshotsOfEveryPanel)
{
    for (const bool compact : { true, false })
    {
        SCOPED_TRACE (compact ? "compact" : "detail");
        tnui::BrandPanel panel (tnui::delayProduct());
        panel.setCompact (compact);
        panel.setBounds (0, 0, 236, compact ? 482 : 792);
        const auto image = tnui::test::snapshot (panel, look);
        tnui::test::savePng (image, compact ? "brand-panel-compact" : "brand-panel-detail");

        // The rule under the maker, and the lines around it, each where its
        // size puts it; columns left of the vertical rule.
        const int rule = compact ? 74 : 86, nameTop = compact ? 92 : 112;
        const float nameSize = compact ? 27.0f : 34.0f;
        EXPECT_TRUE (pixelIs (image, 100, rule, Colours::cream));
        // The row where the other mode has its rule must be plain ground, which catches a panel
        // that ignores setCompact.
        EXPECT_TRUE (pixelIs (image, 100, compact ? 86 : 74, Colours::delay));
        // Searches only above the rule. If nothing is found, the result of -1 fails the lower
        // bound below.
        const int makerTop = firstInkedRow (image, 0, rule, 22, 180, Colours::delay);
        EXPECT_GE (makerTop, compact ? 20 : 26);
        EXPECT_LT (makerTop, (compact ? 20 : 26) + 17);
        // Starts two rows down to skip the rule itself. With this gap empty, the next ink found
        // further down is the name.
        EXPECT_EQ (firstInkedRow (image, rule + 2, nameTop, 22, 200, Colours::delay), -1);
        const int name = firstInkedRow (image, rule + 2, 300, 22, 200, Colours::delay);
        EXPECT_GE (name, nameTop);
        // The tops of the letters must appear within 0.6 of the type size: before row 108.2 in
        // compact, 132.4 in detail.
        EXPECT_LT (name, nameTop + 0.6f * nameSize);
        // One name line plus a gap of 10. Compact: 92 + 30.24 + 10, cut to 132; detail: 112 +
        // 38.08 + 10, cut to 160.
        const int subtitleTop = (int) (nameTop + 1.12f * nameSize + 10.0f);
        // The rows between name and subtitle, 124 to 131 in compact and 152 to 159 in detail, must
        // stay empty.
        EXPECT_EQ (firstInkedRow (image, (int) (nameTop + 1.2f * nameSize), subtitleTop, 22, 200, Colours::delay), -1);
        const int subtitle = firstInkedRow (image, subtitleTop, subtitleTop + 14, 22, 200, Colours::delay);
        EXPECT_GE (subtitle, subtitleTop);
    }

    {
        tnui::TopBar bar;
        juce::ComboBox presetBox;
        // Item ids count from 1, because a ComboBox uses 0 for "nothing selected".
        presetBox.addItemList ({ "Wide Hall Echoes", "Custom" }, 1);
        presetBox.setSelectedId (1, juce::dontSendNotification);
        juce::ToggleButton bypass ("BYPASS");
        // The role is a plain component property that the look and feel can read while drawing; it
        // has to be set before the snapshot.
        bypass.getProperties().set (tnui::Roles::property, tnui::Roles::danger);
        bypass.setToggleState (true, juce::dontSendNotification);
        bar.aButton.setToggleState (true, juce::dontSendNotification);
        bar.setControls (&presetBox, &bypass);
        bar.setBounds (0, 0, 692, 32);
        bar.setStatusText ("WET KILL");
        tnui::test::savePng (tnui::test::snapshot (bar, look, Colours::cream), "top-bar");
    }

    // The longest guide text, in both languages, and the guide switched off.
    juce::String english, japanese;
    // Fills both strings. Without them the bar would show its idle text and the pictures would be
    // of the wrong thing, so a failure ends the whole test here.
    ASSERT_TRUE (tnui::hintFor ("dryWet", english, japanese));
    // The ground as it ends up on screen, the bar's thin ink wash over cream. Ink is measured
    // against this mix and not against cream.
    const auto barBackground = Colours::cream.overlaidWith (Colours::ink.withAlpha ((juce::uint8) 0x0D));
    struct HintShot { const char* file; bool guideOn, japanese; };
    for (const auto& shot : { HintShot { "hint-bar-english", true, false }, HintShot { "hint-bar-japanese", true, true },
                              HintShot { "hint-bar-guide-off", false, false }, HintShot { "hint-bar-guide-off-japanese", false, true } })
    {
        SCOPED_TRACE (shot.file);
        tnui::HintBar bar;
        bar.hintEnglish = english;
        bar.hintJapanese = japanese;
        bar.guideOn = shot.guideOn;
        bar.japanese = shot.japanese;
        bar.languageButton.setButtonText (shot.japanese ? "JP" : "EN");
        bar.guideButton.setButtonText (shot.guideOn ? "GUIDE ON" : "GUIDE OFF");
        bar.setBounds (0, 0, 692, 30);
        const auto image = tnui::test::snapshot (bar, look, Colours::cream);
        tnui::test::savePng (image, shot.file);

        // The text ends before the buttons: nothing in the gap before the
        // language button or between the two.
        const auto language = bar.languageButton.getBounds(), guide = bar.guideButton.getBounds();
        // Makes sure that there is text at all; on a blank bar the two gap checks below would pass
        // without meaning anything.
        EXPECT_TRUE (inkedIn (image, { 14, 0, 100, 30 }, barBackground));
        // The text may run up to 172 before the right edge, column 520. Language starts at 542, so
        // 22 columns must be clear.
        EXPECT_FALSE (inkedIn (image, { 692 - 172, 0, language.getX() - (692 - 172), 30 }, barBackground));
        EXPECT_FALSE (inkedIn (image, { language.getRight(), 0, guide.getX() - language.getRight(), 30 }, barBackground));

        // The text's colour: the snapshot against the same line drawn in ink
        // and in mute (anti-aliased 11.5-pixel text never reaches its full
        // colour, so a single pixel cannot tell the two apart).
        const Rect textArea (14, 0, 692 - 14 - 172, 30);
        // Repeats the bar's own painting, with the same wash, font, area and ellipsis, so that
        // only the text colour can differ. If the bar's text drawing changes, this has to follow.
        const auto drawnIn = [&] (juce::Colour colour)
        {
            auto reference = tnui::test::blankImage (692, 30, Colours::cream);
            juce::Graphics g (reference);
            g.setColour (Colours::ink.withAlpha ((juce::uint8) 0x0D));
            g.fillRect (reference.getBounds());
            g.setColour (colour);
            g.setFont (tnui::Fonts::get().sans (11.5f));
            g.drawText (bar.currentText(), textArea, juce::Justification::centredLeft, true);
            return reference;
        };
        // Sums the difference over the text area in the green channel only; identical pictures
        // give 0.
        const auto distance = [&] (const juce::Image& reference)
        {
            double sum = 0.0;
            for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
                for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                    sum += std::abs ((int) image.getPixelAt (x, y).getGreen() - (int) reference.getPixelAt (x, y).getGreen());
            return sum;
        };
        const double toInk = distance (drawnIn (Colours::ink)), toMute = distance (drawnIn (Colours::mute));
        // With the guide on the text must be ink, with it off mute. The right reference has to be
        // over four times closer than the wrong one: if the wrong one is 4000 away, the right one
        // must stay below 1000. A ratio works for long and short texts alike.
        EXPECT_LT (shot.guideOn ? toInk : toMute, 0.25 * (shot.guideOn ? toMute : toInk));
    }

    {
        tnui::ScrollHost host;
        host.scrollPage.onPaint = [] (juce::Graphics& g)
        {
            g.setColour (Colours::hair);
            for (int x = 0; x < 980; x += 40)
                g.drawVerticalLine (x, 0.0f, 482.0f);
            tnui::drawCaption (g, "Page content 980 x 482", { 20.0f, 20.0f, 400.0f, 20.0f },
                               juce::Justification::centredLeft, Colours::mute, 14.0f);
        };
        host.setContentSize (980, 482);
        // The same sizes as the "small window" case above, so the picture contains both scroll
        // bars.
        host.setBounds (0, 0, 720, 400);
        tnui::test::savePng (tnui::test::snapshot (host, look), "scroll-host");
    }
}

} // namespace

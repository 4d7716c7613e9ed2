// The look-and-feel and the knob painter, drawn headless into images: the
// pixels that tell a role, a state or a knob position apart.

#include "UiTestSupport.h"

#include "ui/Caption.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"
#include "ui/Hints.h"
#include "ui/LookAndFeel.h"

namespace
{

using tnui::Colours;
using tnui::test::pixelIs;

// Expected colours are derived from the same constant that the fixture hands to its look-and-feel,
// so the tests follow a change of the product accent.
const juce::Colour kAccent = Colours::delay;

// The tint expected on a button body under the mouse: the accent at `alpha` laid over cream. 0x1F
// is 31/255, so each channel moves about 12 % of the way from cream to the accent; 0x38 moves it
// about 22 %.
juce::Colour tinted (juce::uint8 alpha)
{
    return Colours::cream.overlaidWith (kAccent.withAlpha (alpha));
}

// The tests call the paint methods on `look` directly instead of installing it on the components.
// States such as hovered can then be passed in without a window or a mouse. A new fixture is built
// for each test.
class LookAndFeelTest : public ::testing::Test
{
protected:
    tnui::LookAndFeel look { kAccent, Colours::cream };
};

//==============================================================================
struct ButtonCase
{
    const char* name;
    const char* role; // null: no property
    // Disabling goes through the parent because a JUCE component counts as disabled when one of
    // its ancestors is. A painter that looked only at the button's own flag would fail these rows.
    bool on, highlighted, down, parentDisabled;
    // `fill` is checked at the centre and near a corner, `outline` at the middle of the four
    // edges.
    juce::Colour fill, outline;
};

// The rules these rows pin down: the role matters only while the button is on, and an unknown or
// empty role falls back to ink. Tints appear only while it is off, with pressed winning over
// hovered. Disabling replaces both the role colour and the ink outline. "accent" and "danger"
// share a body here; their label weight tells them apart in the label test below.
const ButtonCase kButtonCases[] = {
    { "off", nullptr, false, false, false, false, Colours::cream, Colours::ink },
    { "on, no role", nullptr, true, false, false, false, Colours::ink, Colours::ink },
    { "on ink", "ink", true, false, false, false, Colours::ink, Colours::ink },
    { "on accent", "accent", true, false, false, false, kAccent, kAccent },
    { "on danger", "danger", true, false, false, false, kAccent, kAccent },
    { "on, unknown role", "loud", true, false, false, false, Colours::ink, Colours::ink },
    { "on, empty role", "", true, false, false, false, Colours::ink, Colours::ink },
    { "off accent", "accent", false, false, false, false, Colours::cream, Colours::ink },
    { "off hovered", "ink", false, true, false, false, tinted (0x1F), Colours::ink },
    { "off pressed", "ink", false, false, true, false, tinted (0x38), Colours::ink },
    { "off pressed while hovered", "accent", false, true, true, false, tinted (0x38), Colours::ink },
    { "on hovered: no tint", "ink", true, true, false, false, Colours::ink, Colours::ink },
    { "on accent pressed: no tint", "accent", true, true, true, false, kAccent, kAccent },
    { "on, parent disabled", "accent", true, false, false, true, Colours::hair, Colours::hair },
    { "off, parent disabled", "ink", false, false, false, true, Colours::cream, Colours::hair },
};

TEST_F (LookAndFeelTest, ButtonBodyFollowsRoleStateAndEnablement)
{
    for (const auto& c : kButtonCases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        juce::TextButton button;
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 80, 26);
        // A null role leaves the property unset, which is a different case from the row that sets
        // it to an empty string.
        if (c.role != nullptr)
            button.getProperties().set (tnui::Roles::property, c.role);
        button.setToggleState (c.on, juce::dontSendNotification);
        parent.setEnabled (! c.parentDisabled);

        auto image = tnui::test::blankImage (80, 26, Colours::paper);
        {
            // The scope ends the graphics context, so all drawing has reached the image before its
            // pixels are read.
            juce::Graphics g (image);
            look.paintButton (g, button, c.highlighted, c.down);
        }

        // The button has no text, so even its centre shows the bare fill.
        EXPECT_TRUE (pixelIs (image, 40, 13, c.fill));
        EXPECT_TRUE (pixelIs (image, 3, 3, c.fill));
        // In an 80 by 26 image the last column is 79 and the last row 25, so these four points lie
        // on the outermost pixels of the body.
        for (const auto& edge : { juce::Point<int> (0, 13), juce::Point<int> (79, 13), juce::Point<int> (40, 0), juce::Point<int> (40, 25) })
            EXPECT_TRUE (pixelIs (image, edge.x, edge.y, c.outline));
    }
}

TEST_F (LookAndFeelTest, ButtonsTooSmallForAnOutlinePaintNothingNegative)
{
    // A body of negative size is turned around by the path and stroked above
    // or left of the button; clamped to nothing, its outline starts at the
    // button's edge (it may spill past the far edge of a button thinner
    // than the outline).
    for (const auto& size : { juce::Point<int> (1, 26), juce::Point<int> (80, 1), juce::Point<int> (0, 0) })
    {
        SCOPED_TRACE (size.toString());
        juce::TextButton button ("A");
        button.setBounds (0, 0, size.x, size.y);
        auto image = tnui::test::blankImage (100, 40, Colours::paper);
        {
            juce::Graphics g (image);
            // Moving the button to (5, 5) leaves a margin on the left and top. Paint that spilled
            // that way would otherwise fall outside the image and go unnoticed.
            g.setOrigin (5, 5);
            look.paintButton (g, button, true, true);
        }
        {
            // The text goes to its own image so that it can't disturb the pixel check below.
            // Nothing is read back from it; the call only has to run through.
            auto scratch = tnui::test::blankImage (4, 4, Colours::paper);
            juce::Graphics g (scratch);
            look.paintButtonText (g, button); // the runner fails on any framework assertion
        }

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // For the 1 by 26 button, columns 5 to 7 and rows 5 to 31 may change. Everything
                // else must still be exactly paper, hence the tolerance of 0.
                if (x < 5 || y < 5 || x > 5 + juce::jmax (size.x, 2) || y > 5 + juce::jmax (size.y, 2))
                {
                    // An assertion stops at the first stray pixel instead of reporting thousands
                    // of them.
                    ASSERT_TRUE (pixelIs (image, x, y, Colours::paper, 0));
                }
            }
    }
}

/** The pixel of a button's label area that differs most from its fill. */
juce::Colour strongestInk (const juce::Image& image, juce::Colour fill, double* coverage = nullptr)
{
    // Starting from the fill means that an image without a label returns the fill itself. The
    // caller's distance check then fails, as it should for a missing label.
    juce::Colour strongest = fill;
    double total = 0.0;
    // The margin of 3 pixels keeps the outline out, which would otherwise win as the strongest
    // colour and add to the coverage.
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Summing the distances counts partly covered edge pixels by their share, so the total
            // grows with stroke weight. Totals are comparable only between images with the same
            // size, text, fill and label colour.
            total += tnui::test::channelDistance (p, fill);
            if (tnui::test::channelDistance (p, fill) > tnui::test::channelDistance (strongest, fill))
                strongest = p;
        }
    if (coverage != nullptr)
        *coverage = total;
    return strongest;
}

// `fill` is the body the label sits on and the base that its pixels are measured against; `text`
// is the full label colour.
struct LabelCase
{
    const char* name;
    const char* role;
    bool on, parentDisabled;
    juce::Colour fill, text;
};

const LabelCase kLabelCases[] = {
    { "off", "ink", false, false, Colours::cream, Colours::ink },
    { "on ink", "ink", true, false, Colours::ink, Colours::cream },
    { "on accent", "accent", true, false, kAccent, Colours::cream },
    { "on danger", "danger", true, false, kAccent, Colours::cream },
    { "on, parent disabled", "ink", true, true, Colours::hair, Colours::mute },
    { "off, parent disabled", "ink", false, true, Colours::cream, Colours::mute },
};

TEST_F (LookAndFeelTest, ToggleLabelColourAndWeightFollowState)
{
    // Filled by case name and read again after the loop. The names used there must match rows of
    // the table, because `[]` on a map gives 0 for a key it doesn't hold.
    std::map<juce::String, double> coverage;

    for (const auto& c : kLabelCases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        // All cases draw the same words at the same size, so a difference in coverage between
        // "accent" and "danger" comes from the weight of the strokes alone.
        juce::ToggleButton toggle ("WALL SNAP");
        parent.addAndMakeVisible (toggle);
        toggle.setBounds (0, 0, 110, 26);
        toggle.getProperties().set (tnui::Roles::property, c.role);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        parent.setEnabled (! c.parentDisabled);

        auto image = tnui::test::blankImage (110, 26, Colours::paper);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, toggle, false, false);
        }

        // Thin antialiased strokes may leave no pixel fully covered, so an exact match can't be
        // asked for. With a distance of 90 between fill and label colour, the strongest pixel must
        // come within less than 30 of the label colour.
        const auto ink = strongestInk (image, c.fill, &coverage[c.name]);
        // The strongest label pixel lies close to the label colour: most of
        // the way from the fill to it.
        EXPECT_LT (tnui::test::channelDistance (ink, c.text), tnui::test::channelDistance (c.fill, c.text) / 3)
            << ink.toDisplayString (true);
        // Disabled labels are mute, never the darker ink.
        if (c.parentDisabled)
        {
            // The distance check above would also accept a colour somewhat darker than mute. This
            // one-sided check on red rules that out, with 3 levels of slack for rounding.
            EXPECT_GE (ink.getRed() + 3, Colours::mute.getRed()) << ink.toDisplayString (true);
        }
    }

    // The active "danger" label is bold: its strokes cover clearly more.
    EXPECT_GT (coverage["on danger"], coverage["on accent"] * 1.12);
}

TEST_F (LookAndFeelTest, RoleOfReadsThePropertyWithInkAsDefault)
{
    juce::Component c;
    EXPECT_EQ (tnui::LookAndFeel::roleOf (c), "ink");
    // The property name is spelled out here, while the other tests use the shared constant, so
    // renaming the property makes this test fail.
    c.getProperties().set ("tnRole", "danger");
    EXPECT_EQ (tnui::LookAndFeel::roleOf (c), "danger");
    c.getProperties().set ("tnRole", "");
    // An empty role is returned as it was set, not replaced by the default. Falling back to ink is
    // left to the painting, as the "on, empty role" button case shows.
    EXPECT_EQ (tnui::LookAndFeel::roleOf (c), "");
}

TEST_F (LookAndFeelTest, ComboBoxPopupAndTooltipFrames)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 200, 28);
    auto combo = tnui::test::blankImage (200, 28, Colours::paper);
    {
        juce::Graphics g (combo);
        // The button area passed in is the whole box, so the arrow's place must come from the
        // box's right edge: 200 - 18 = 182.
        look.drawComboBox (g, 200, 28, false, 0, 0, 200, 28, box);
    }
    EXPECT_TRUE (pixelIs (combo, 100, 14, Colours::cream));
    EXPECT_TRUE (pixelIs (combo, 0, 14, Colours::ink));
    EXPECT_TRUE (pixelIs (combo, 182, 13, Colours::ink));     // the arrow, centred 18 from the right
    EXPECT_TRUE (pixelIs (combo, 182, 9, Colours::cream));    // above its top edge
    EXPECT_TRUE (pixelIs (combo, 176, 12, Colours::cream));   // narrower than its base further down

    auto popup = tnui::test::blankImage (120, 60, Colours::paper);
    auto tip = tnui::test::blankImage (120, 40, Colours::paper);
    {
        juce::Graphics g (popup);
        look.drawPopupMenuBackground (g, 120, 60);
        juce::Graphics t (tip);
        look.drawTooltip (t, "Mix", 120, 40);
    }
    EXPECT_TRUE (pixelIs (popup, 60, 30, Colours::cream));
    EXPECT_TRUE (pixelIs (popup, 0, 30, Colours::ink));
    // Probed near the right end, away from the short word "Mix", so that the background is read
    // and not a glyph.
    EXPECT_TRUE (pixelIs (tip, 100, 30, Colours::ink));
    EXPECT_LT (tnui::test::channelDistance (strongestInk (tip, Colours::ink), Colours::cream), 60);
}

// The text a picture shows on the tooltip's ink: the summed brightness of
// its text pixels. It barely depends on where the lines break, but drops
// with the square of the size when text is shrunk and with every glyph cut
// off at an edge.
double cream (const juce::Image& image)
{
    // A pixel equal to the ink adds 0, and clamping keeps a darker one from cancelling out text.
    // The result has meaning only as a ratio to another picture drawn in the same colours.
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += juce::jmax (0, (int) image.getPixelAt (x, y).getGreen() - (int) Colours::ink.getGreen());
    return sum;
}

// For each tip the look-and-feel first computes a box, then draws into an image of exactly that
// size. The amount of text found there is compared with a reference line drawn without limits. A
// box that is too small shows up as missing brightness, whether the text was shrunk or clipped.
TEST_F (LookAndFeelTest, TooltipBoxHoldsEveryHintAtTheDrawnSize)
{
    // Every guide text in both languages, with the gesture line the editor
    // appends, and the shortest tooltip there is.
    const auto gesturesEnglish = juce::String ("Shift+drag: fine   Click value: type   Double-click: default");
    const auto gesturesJapanese = juce::String::fromUTF8 ("Shift+ドラッグ：微調整　値クリック：数値入力　ダブルクリック：初期値");
    juce::StringArray tips;
    auto addTips = [&] (const juce::String& english, const juce::String& japanese)
    {
        tips.add (english + "  |  " + gesturesEnglish);
        tips.add (japanese + "  |  " + gesturesJapanese);
    };
    for (const auto& row : tnui::kMorvexHints)
        addTips (row.english, juce::String::fromUTF8 (row.japanese));
    // The rows for channels and taps hold only what follows the name, so a name is put in front.
    // Two-digit numbers are used to give the longer form of it.
    for (const auto& row : tnui::kChannelHintKinds)
        addTips ("CH12" + juce::String (row.english), "CH12" + juce::String::fromUTF8 (row.japanese));
    for (const auto& row : tnui::kTapHintKinds)
        addTips ("TAP16" + juce::String (row.english), "TAP16" + juce::String::fromUTF8 (row.japanese));
    tips.add ("Mix");

    // This must be the font that the tooltip is drawn with, since the reference line uses it. Half
    // a point is enough to notice: text at 13 instead of 13.5 gives (13 / 13.5)² = 0.93 of the
    // brightness, outside the 3 % allowed below.
    const auto font = tnui::Fonts::get().sans (13.5f);
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::StringArray shown { "Balance between", juce::String::fromUTF8 ("原音とディレイ"),
                                    juce::String::fromUTF8 ("余韻の作り方"), "TAP16 input routing", "Mix" };
    // One row of 120 pixels for each entry of `shown`. An entry should be the beginning of a
    // single tip: each match takes the next row, and rows beyond the last are clipped away.
    auto sheet = tnui::test::blankImage (440, 120 * shown.size(), Colours::paper);
    int sheetRow = 0;

    for (const auto& tip : tips)
    {
        SCOPED_TRACE (tip);

        // Placed as the base class places it: right of and below the mouse in
        // the upper left of the screen, left of and above it in the lower right.
        const auto box = look.getTooltipBounds (tip, { 300, 200 }, screen);
        // The box starts 24 right of and 6 below the mouse: 300 + 24 and 200 + 6.
        EXPECT_EQ (box.getPosition(), juce::Point<int> (324, 206));
        const auto mirrored = look.getTooltipBounds (tip, { 1700, 900 }, screen);
        // Mirrored, the far corner is the fixed one, 12 left of and 6 above the mouse: 1700 - 12
        // and 900 - 6. The near corner depends on the size of the box and so isn't compared.
        EXPECT_EQ (mirrored.getBottomRight(), juce::Point<int> (1688, 894));
        // The limit on the width forces long tips to wrap, so the box has to grow in height to
        // hold them.
        EXPECT_LE (box.getWidth(), 400 + 16);

        auto drawn = tnui::test::blankImage (box.getWidth(), box.getHeight(), Colours::paper);
        {
            juce::Graphics g (drawn);
            look.drawTooltip (g, tip, box.getWidth(), box.getHeight());
        }

        // The same text on one unbounded line at the tooltip's font: the box
        // shows all of it at that size, neither shrunk nor cut off.
        auto line = tnui::test::blankImage ((int) font.getStringWidthFloat (tip) + 20, 30, Colours::ink);
        {
            // A single-line draw neither wraps nor squeezes its text. The image is 20 pixels wider
            // than the text, which leaves 10 on each side, and its background is ink so that the
            // same measure works on both pictures.
            juce::Graphics g (line);
            g.setColour (Colours::cream);
            g.setFont (font);
            g.drawSingleLineText (tip, 10, 20);
        }
        // Wrapping only drops blanks at the line ends, which carry no brightness, so a complete
        // text gives a ratio near 1 however many lines it takes.
        EXPECT_NEAR (cream (drawn) / cream (line), 1.0, 0.03);

        // Nothing reaches into the inset.
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                // The inset is 6 pixels at the sides and 2 at the top and bottom. The tolerance of
                // 40 lets a faint antialiased edge pass but not a stroke.
                if (x < 6 || x >= drawn.getWidth() - 6 || y < 2 || y >= drawn.getHeight() - 2)
                {
                    ASSERT_TRUE (pixelIs (drawn, x, y, Colours::ink, 40));
                }
            }

        for (const auto& start : shown)
            if (tip.startsWith (start))
            {
                juce::Graphics g (sheet);
                g.drawImageAt (drawn, 0, 120 * sheetRow++);
            }
    }
    // The sheet is for looking at; no expectation depends on it.
    tnui::test::savePng (sheet, "tooltips");
}

//==============================================================================
// Knobs. With the slider's standard angles the sweep runs from seven-thirty
// through twelve to four-thirty.
constexpr float kStart = 1.25f * juce::MathConstants<float>::pi;
// 1.25π is 225° and 2.75π is 495°, one full turn past 135°, so the sweep covers 270° clockwise
// without wrapping.
constexpr float kEnd = 2.75f * juce::MathConstants<float>::pi;
// Twelve is written as 2π, not 0, because that lies inside the sweep, exactly halfway between
// `kStart` and `kEnd`. Adding to it moves along the arc towards the end, subtracting moves back
// towards the start.
constexpr float kUp = juce::MathConstants<float>::twoPi;

// Mixes the accent towards white. The larger share in `kPaleArc` is what tells a disabled arc from
// an enabled one.
juce::Colour shade (float amount) { return kAccent.interpolatedWith (juce::Colours::white, amount); }
const juce::Colour kArc = shade (0.24f);
const juce::Colour kPaleArc = shade (0.55f);
const juce::Colour kPointer = kAccent.interpolatedWith (Colours::ink, 0.42f);
// A fixed grey that doesn't depend on the accent, unlike the pointer of an enabled knob.
const juce::Colour kNeutralPointer { 0xFF8F8A7Eu };

/** A point probed on a knob: at `angle` (radians clockwise from twelve) and
    `radius` pixels from the centre, the expected colour, or with `unlike` set
    any colour at least that far from `colour`. */
struct Probe
{
    float angle, radius;
    juce::Colour colour;
    // An upper limit on the distance normally, and a lower limit when `unlike` is set. Probes for
    // untouched background pass 1, since any visible paint there would be wrong.
    int tolerance = 6;
    bool unlike = false;
};

struct KnobCase
{
    const char* name;
    int size;
    float position;
    // `hot` also selects the entry point: hovered cases call `paintKnob`, which takes the state as
    // an argument, and the others go through `drawRotarySlider`.
    bool enabled, hot;
    std::vector<Probe> probes;
};

std::vector<KnobCase> knobCases()
{
    const auto background = Colours::cream;
    // Position maps linearly onto the sweep. At 0.5 the angle is 1.25π + 0.5 · 1.5π = 2π, straight
    // up.
    const auto pointerAt = [] (float position) { return kStart + position * (kEnd - kStart); };
    // At scale 1 a radius of 8 lies on the pointer, 21 in the arc, 25 just outside it and 60 in
    // the halo. At scale 0.4 the arc's outer edge shrinks to 0.4 · 22.35 = 8.94, so 10.5 is past
    // it. That probe sits on the diagonal because 10.5 straight up from the centre of a 20 pixel
    // image would be off the image.
    return {
        { "200 px at 0: no arc, pointer to seven-thirty", 200, 0.0f, true, false,
          { { kUp, 21.0f, background, 1 }, { kStart + 0.3f, 21.0f, background, 1 },
            { pointerAt (0.0f), 8.0f, kPointer }, { kUp, 8.0f, kPointer, 30, true } } },
        { "200 px at 0.5: pointer straight up, arc to twelve", 200, 0.5f, true, false,
          { { kUp, 8.0f, kPointer }, { pointerAt (0.0f), 8.0f, kPointer, 30, true },
            { kUp - 0.3f, 21.0f, kArc }, { kStart + 0.05f, 21.0f, kArc }, { kUp + 0.3f, 21.0f, background, 1 } } },
        { "200 px at 1: full sweep, pointer to four-thirty", 200, 1.0f, true, false,
          { { kUp, 21.0f, kArc }, { kEnd - 0.05f, 21.0f, kArc }, { kStart + 0.05f, 21.0f, kArc },
            { pointerAt (1.0f), 8.0f, kPointer },
            // Scale 1 at most: nothing beyond the arc's outer edge (22.35 px).
            { kUp, 25.0f, background, 1 }, { 0.5f * juce::MathConstants<float>::pi, 25.0f, background, 1 },
            { juce::MathConstants<float>::pi, 25.0f, background, 1 }, { 1.5f * juce::MathConstants<float>::pi, 25.0f, background, 1 } } },
        { "200 px disabled: pale arc, neutral pointer", 200, 1.0f, false, false,
          { { kUp, 21.0f, kPaleArc }, { pointerAt (1.0f), 8.0f, kNeutralPointer } } },
        { "200 px hovered: faint halo", 200, 0.5f, true, true,
          { { kUp, 60.0f, background.overlaidWith (kAccent.withAlpha ((juce::uint8) 0x12)), 1 } } },
        { "200 px hovered but disabled: no halo", 200, 0.5f, false, true,
          { { kUp, 60.0f, background, 1 } } },
        { "20 px: scale 0.4", 20, 1.0f, true, false,
          { { kUp, 0.4f * 21.0f, kArc, 40 },                        // the arc at 8.4 px
            { 0.5f * juce::MathConstants<float>::pi, 6.0f, background, 40, true }, // skirt within 7.16 px
            { kUp + 0.785f, 10.5f, background, 1 } } },             // nothing past the arc
    };
}

TEST_F (LookAndFeelTest, KnobPixelsShowPositionScaleAndEnablement)
{
    for (const auto& c : knobCases())
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        juce::Slider slider;
        parent.addAndMakeVisible (slider);
        slider.setBounds (0, 0, c.size, c.size);
        parent.setEnabled (c.enabled);

        auto image = tnui::test::blankImage (c.size, c.size, Colours::cream);
        {
            juce::Graphics g (image);
            // The inset of 2 on every side keeps the knob's centre in the middle of the image,
            // (100, 100) for 200 pixels, so the same probe geometry fits both calls.
            if (c.hot)
                look.paintKnob (g, { 2.0f, 2.0f, (float) c.size - 4.0f, (float) c.size - 4.0f },
                                c.position, kStart, kEnd, slider.isEnabled(), true);
            else
                look.drawRotarySlider (g, 0, 0, c.size, c.size, c.position, kStart, kEnd, slider);
        }

        const float centre = (float) c.size * 0.5f;
        for (const auto& probe : c.probes)
        {
            // Angles run clockwise from twelve and y grows downwards, hence sine for x and a
            // subtracted cosine for y.
            const float px = centre + probe.radius * std::sin (probe.angle);
            const float py = centre - probe.radius * std::cos (probe.angle);
            // The pixel whose centre is nearest to the probed point.
            const int x = juce::roundToInt (px - 0.5f);
            // Pixel centres lie at half coordinates, so half a pixel comes off before rounding.
            // For the pointer at position 0, radius 8 on a 200 pixel knob gives (94.34, 105.66)
            // and so pixel (94, 105), left of and below the centre.
            const int y = juce::roundToInt (py - 0.5f);
            SCOPED_TRACE (juce::String ("probe at angle ") + juce::String (probe.angle, 2) + ", radius " + juce::String (probe.radius, 1));
            if (probe.unlike)
                EXPECT_GT (tnui::test::channelDistance (image.getPixelAt (x, y), probe.colour), probe.tolerance)
                    << image.getPixelAt (x, y).toDisplayString (true);
            else
                EXPECT_TRUE (pixelIs (image, x, y, probe.colour, probe.tolerance));
        }
    }
}

// Disabling may change the arc and the pointer but not the cap. The two renderings are compared
// for exact equality, so no cap colour has to be written down here.
TEST_F (LookAndFeelTest, DisabledKnobKeepsItsCapColours)
{
    std::array<juce::Image, 2> images;
    // Index 0 holds the disabled knob and index 1 the enabled one.
    for (int enabled = 0; enabled < 2; ++enabled)
    {
        juce::Component parent;
        juce::Slider slider;
        parent.addAndMakeVisible (slider);
        slider.setBounds (0, 0, 80, 80);
        parent.setEnabled (enabled != 0);
        images[(size_t) enabled] = tnui::test::blankImage (80, 80, Colours::cream);
        juce::Graphics g (images[(size_t) enabled]);
        look.drawRotarySlider (g, 0, 0, 80, 80, 0.0f, kStart, kEnd, slider);
    }
    // On the cap, away from the pointer (which points to seven-thirty).
    for (const auto& p : { juce::Point<int> (46, 34), juce::Point<int> (40, 32), juce::Point<int> (47, 44) })
        EXPECT_EQ (images[0].getPixelAt (p.x, p.y), images[1].getPixelAt (p.x, p.y));
}

//==============================================================================
TEST_F (LookAndFeelTest, SnapshotOfKnobsAndButtonsInEveryState)
{
    // Seven columns of 110 pixels. The knobs and their captions take the top 110 pixels, and rows
    // 46 pixels apart follow from y = 120.
    const int cell = 110;
    auto image = tnui::test::blankImage (cell * 7, 110 + 46 * 4, Colours::cream);
    juce::Graphics g (image);

    struct KnobShot { const char* caption; int size; float position; bool enabled, hot; };
    const KnobShot knobs[] = {
        { "pos 0", 80, 0.0f, true, false }, { "pos 0.5", 80, 0.5f, true, false },
        { "pos 1", 80, 1.0f, true, false }, { "hovered", 80, 0.35f, true, true },
        { "disabled", 80, 0.7f, false, false }, { "20 px", 20, 0.7f, true, false },
        { "200 px area", 100, 0.7f, true, false },
    };
    for (int i = 0; i < 7; ++i)
    {
        const auto& k = knobs[i];
        // Centres the knob in its column: one of 80 pixels starts (110 - 80) / 2 = 15 from the
        // column's left edge. Vertically it is centred in a band of 90, which leaves the captions
        // on one line at y = 92.
        const float x = (float) (i * cell) + ((float) cell - (float) k.size) * 0.5f;
        look.paintKnob (g, { x + 2.0f, 2.0f + (90.0f - (float) k.size) * 0.5f, (float) k.size - 4.0f, (float) k.size - 4.0f },
                        k.position, kStart, kEnd, k.enabled, k.hot);
        tnui::drawCaption (g, k.caption, { (float) (i * cell), 92.0f, (float) cell, 14.0f },
                           juce::Justification::centred, Colours::mute, 11.5f);
    }

    struct ButtonShot { const char* text; const char* role; bool on, highlighted, down, enabled; };
    const ButtonShot buttons[] = {
        { "OFF", "ink", false, false, false, true }, { "HOVER", "ink", false, true, false, true },
        { "PRESSED", "ink", false, true, true, true }, { "ON INK", "ink", true, false, false, true },
        { "ON HOVER", "ink", true, true, false, true }, { "OFF DIS.", "ink", false, false, false, false },
        { "ON DIS.", "ink", true, false, false, false },
        { "ACCENT", "accent", false, false, false, true }, { "ACCENT", "accent", true, false, false, true },
        { "BYPASS", "danger", false, false, false, true }, { "BYPASS", "danger", true, false, false, true },
        { "BYPASS", "danger", true, false, false, false }, { "LINEAR", "accent", true, true, true, true },
        { "GAUSSIAN", "accent", false, true, false, true },
    };
    for (int i = 0; i < (int) std::size (buttons); ++i)
    {
        const auto& b = buttons[i];
        juce::Component parent;
        juce::ToggleButton toggle (b.text);
        parent.addAndMakeVisible (toggle);
        toggle.setBounds (0, 0, 100, 26);
        toggle.getProperties().set (tnui::Roles::property, b.role);
        toggle.setToggleState (b.on, juce::dontSendNotification);
        parent.setEnabled (b.enabled);

        // Setting an origin adds to the current one, so it is restored after each button;
        // otherwise the offsets would pile up. Button 8, for example, lands at (5 + 110, 120 +
        // 46).
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (5 + (i % 7) * cell, 120 + (i / 7) * 46);
        look.drawToggleButton (g, toggle, b.highlighted, b.down);
    }

    // A segment row as the look-and-feel draws it, and a combo box frame.
    g.setOrigin (5, 120 + 2 * 46);
    juce::ComboBox box;
    box.setBounds (0, 0, 230, 32);
    look.drawComboBox (g, 230, 32, false, 0, 0, 230, 32, box);
    g.setColour (Colours::ink);
    // The frame call doesn't write the chosen item, so the text is drawn here with the font that
    // the look-and-feel gives for the box.
    g.setFont (look.getComboBoxFont (box));
    g.drawText ("Factory preset", 8, 1, 196, 30, juce::Justification::centredLeft);
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Relative to the row's origin at (5, 212), so the tooltip starts at x = 245, to the right
        // of the 230 pixel box.
        g.setOrigin (240, 0);
        g.reduceClipRegion (0, 0, 500, 40);
        look.drawTooltip (g, juce::String::fromUTF8 ("原音とディレイのバランス（0〜100 %）。  |  Shift+ドラッグ：微調整"), 500, 40);
    }
    tnui::test::savePng (image, "knobs-and-buttons");
}

} // namespace

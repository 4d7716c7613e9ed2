// What lies where on the page in each mode, page and state: no widget on
// another or on what the page paints (tap cells, channel rows, status lines),
// nothing past the right end of the rules, and a click on a widget selects
// nothing drawn under it.

#include "editor/PaintRig.h"

namespace tnmx_test
{
namespace
{

class PageOverlap : public PaintRig
{
protected:
    struct Piece
    {
        juce::String name;
        juce::Rectangle<float> area;
    };

    /** The visible widgets on the page, by their bounds (the tooltip window
        is no widget: it shows over whatever it explains). */
    std::vector<Piece> widgets()
    {
        std::vector<Piece> result;
        for (auto* c : editor->scrollHost.scrollPage.getChildren())
            if (c->isVisible() && c != editor->tooltipWindow.get() && c != &editor->brandPanel)
            {
                juce::String name = c->getProperties()["hintId"].toString();
                if (name.isEmpty())
                    name = c == &editor->topBar ? "top bar" : (c == &editor->hintBar ? "hint bar" : c->getName());
                result.push_back ({ name, c->getBounds().toFloat() });
            }
        return result;
    }

    /** What the page painter drew: its texts (by their line boxes), the tap
        cells and the channel rows of the page shown, the meters' cells and
        the line of their scale. */
    std::vector<Piece> painted()
    {
        std::vector<Piece> result;
        for (const auto& t : paintPage().texts)
            result.push_back ({ "text \"" + t.text + "\"", t.box });

        const bool detail = editor->expanded;
        if (editor->page == 1)
            for (int i = 0; i < EditorGeometry::kNumTapCells; ++i)
                result.push_back ({ "tap cell " + juce::String (i + 1), EditorGeometry::tapCell (i, detail).toFloat() });
        if (editor->page == 0)
            for (int i = 0; i < juce::jmin (editor->viewChannelCount, EditorGeometry::kNumChannelRows); ++i)
                result.push_back ({ "channel row " + juce::String (i + 1), EditorGeometry::channelRow (i, detail).toFloat() });

        const auto meters = meterArea();
        const int channels = juce::jlimit (1, tnmx::kNumChannels, editor->viewChannelCount);
        result.push_back ({ "meter scale", meters.toFloat().withHeight (EditorGeometry::kMeterScaleHeight) });
        for (int i = 0; i < channels; ++i)
            result.push_back ({ "meter " + editor->channelLabel (i), EditorGeometry::meterCell (i, channels, meters).cell });
        return result;
    }

    juce::Rectangle<int> meterArea() const
    {
        return EditorGeometry::meterArea (editor->contentWidth, editor->contentHeight, editor->expanded);
    }

    static bool overlap (const Piece& a, const Piece& b)
    {
        // Rectangles that only share an edge do not overlap.
        return a.area.getIntersection (b.area).getWidth() > 0.01f && a.area.getIntersection (b.area).getHeight() > 0.01f;
    }
};

TEST_F (PageOverlap, NoWidgetLiesOnAnotherOrOnWhatThePagePaints)
{
    useBus (juce::AudioChannelSet::create7point1point4());

    struct Case
    {
        const char* name;
        float tempoSync, wallSnap, kill;
    };
    const Case cases[] = {
        { "plain", 0.0f, 0.0f, 0.0f },
        { "tempo sync", 1.0f, 0.0f, 0.0f },
        { "wall snap", 0.0f, 1.0f, 0.0f },
        { "everything", 1.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
        for (bool detail : { false, true })
            for (int page = 0; page < 3; ++page)
                for (bool echoes : { false, true })
            {
                if (echoes && ! detail)
                    continue;   // compact mode has neither the orbit view nor the echogram
                SCOPED_TRACE (juce::String (c.name) + (detail ? ", detail" : ", compact") + ", page " + juce::String (page)
                              + (echoes ? ", echogram" : ""));
                rig.set ("tempoSync", c.tempoSync);
                rig.set ("wallSnap", c.wallSnap);
                rig.set ("kill", c.kill);
                editor->showEchoes (echoes);
                show (page, detail);
                ASSERT_EQ (editor->bpmKnob.isVisible(), c.tempoSync > 0.5f);

                const auto shown = widgets();
                const auto drawn = painted();
                const auto right = (float) EditorGeometry::workRight (editor->contentWidth);

                for (size_t i = 0; i < shown.size(); ++i)
                {
                    EXPECT_GE (shown[i].area.getX(), (float) EditorGeometry::kWorkX) << shown[i].name;
                    EXPECT_LE (shown[i].area.getRight(), right) << shown[i].name << " ends past the rules";
                    for (size_t j = i + 1; j < shown.size(); ++j)
                        EXPECT_FALSE (overlap (shown[i], shown[j])) << shown[i].name << " " << shown[i].area.toString()
                                                                    << " on " << shown[j].name << " " << shown[j].area.toString();
                    for (const auto& d : drawn)
                        EXPECT_FALSE (overlap (shown[i], d)) << shown[i].name << " " << shown[i].area.toString() << " on "
                                                             << d.name << " " << d.area.toString();
                }

                // The meters keep their area to themselves: a text on it is a
                // scale label, a name or a peak in its own place.
                const auto area = meterArea();
                const int channels = juce::jlimit (1, tnmx::kNumChannels, editor->viewChannelCount);
                std::vector<R> meterTexts { area.toFloat().withHeight (EditorGeometry::kMeterScaleHeight) };
                for (int i = 0; i < channels; ++i)
                {
                    const auto m = EditorGeometry::meterCell (i, channels, area);
                    meterTexts.push_back (m.name);
                    meterTexts.push_back (m.peak);
                }
                for (const auto& t : recording->texts)
                {
                    if (overlap ({ "", area.toFloat() }, { "", t.box }))
                    {
                        EXPECT_TRUE (std::any_of (meterTexts.begin(), meterTexts.end(),
                                                  [&t] (const R& r) { return r.expanded (0.5f).contains (t.box); }))
                            << "\"" << t.text << "\" " << t.box.toString() << " on the meters " << area.toString();
                    }
                }

                // The status lines overprint nothing the page paints.
                for (const auto* prefix : { "WALL SNAP", "WET" })
                {
                    const auto* line = recording->findStartingWith (prefix);
                    if (line == nullptr)
                        continue;
                    for (const auto& d : drawn)
                        EXPECT_TRUE (d.area == line->box || ! overlap ({ prefix, line->box }, d))
                            << prefix << " line " << line->box.toString() << " on " << d.name << " " << d.area.toString();
                }
            }
}

TEST_F (PageOverlap, AClickOnAWidgetSelectsNothingUnderIt)
{
    // The compact BPM knob laid over tap cell 7, as it once was: typing into
    // its value box must not select the tap too.
    rig.set ("tempoSync", 1.0f);
    show (1, false);
    editor->selectedTap = 2;
    const auto cell = EditorGeometry::tapCell (6, false);
    editor->bpmKnob.setBounds (cell.withSizeKeepingCentre (80, 90));

    clickOn (*editor->bpmKnob.slider.getChildComponent (0));
    EXPECT_EQ (editor->selectedTap, 2);
    clickOn (editor->bpmKnob.slider);
    EXPECT_EQ (editor->selectedTap, 2);

    // The cell itself, where no widget lies, still selects.
    show (1, false);
    clickPage (cell.getCentre());
    EXPECT_EQ (editor->selectedTap, 6);
}

} // namespace
} // namespace tnmx_test

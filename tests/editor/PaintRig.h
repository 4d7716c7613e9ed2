#pragma once

// The editor painted into a recording context: what the page painter and the
// orbit view draw, text by text and shape by shape, in page coordinates.

#include "editor/EditorGeometry.h"
#include "editor/EditorRig.h"
#include "support/RecordingContext.h"
#include "ui/Colours.h"

#include <memory>

namespace tnmx_test
{

class PaintRig : public EditorRig
{
protected:
    using Recording = tnui::test::RecordingContext;
    using R = juce::Rectangle<float>;

    void SetUp() override
    {
        EditorRig::SetUp();
        openEditor();
    }

    /** Puts the processor on `set` (prepared at `rate`), runs a few blocks and
        lets the editor see it. */
    void useBus (const juce::AudioChannelSet& set, double rate = 48000.0)
    {
        rig.prepare (set, rate);
        runAudio (4);
        tick();
    }

    /** Sets a parameter, runs a block so that the display state follows, and ticks. */
    void set (const char* id, float value)
    {
        rig.set (id, value);
        runAudio (1);
        tick();
    }

    void show (int page, bool detail)
    {
        editor->setExpanded (detail);
        editor->choosePage (page);
        runAudio (1);
        tick();
    }

    /** paintPage into a fresh recording. */
    const Recording& paintPage()
    {
        recording = std::make_unique<Recording>();
        juce::Graphics g (*recording);
        editor->paintPage (g);
        return *recording;
    }

    /** paintOrbitView at its detail-mode place into a fresh recording. */
    const Recording& paintOrbit()
    {
        recording = std::make_unique<Recording>();
        juce::Graphics g (*recording);
        editor->paintOrbitView (g, EditorGeometry::orbitViewArea (editor->contentWidth));
        return *recording;
    }

    /** Checks that `text` was drawn left-aligned and vertically centred in `area`, in `colour`. */
    static void expectTextIn (const Recording& r, const juce::String& text, R area, juce::Colour colour)
    {
        // Of the texts that read `text`, the one nearest the area's left-centre point.
        const tnui::test::RecordedText* t = nullptr;
        const juce::Point<float> anchor (area.getX(), area.getCentreY());
        for (const auto& candidate : r.texts)
            if (Recording::squashed (candidate.text) == Recording::squashed (text)
                && (t == nullptr || juce::Point<float> (candidate.box.getX(), candidate.box.getCentreY()).getDistanceFrom (anchor)
                                        < juce::Point<float> (t->box.getX(), t->box.getCentreY()).getDistanceFrom (anchor)))
                t = &candidate;
        ASSERT_NE (t, nullptr) << "no \"" << text << "\" among\n" << r.allTexts();
        EXPECT_NEAR (t->box.getX(), area.getX(), 0.01f) << text;
        EXPECT_NEAR (t->box.getCentreY(), area.getCentreY(), 0.5f) << text;
        EXPECT_LE (t->box.getRight(), area.getRight() + 0.5f) << text;
        EXPECT_EQ (t->colour, colour) << text << ": " << t->colour.toDisplayString (true);
    }

    juce::Colour accent() const { return editor->lookAndFeel.accent; }

    std::unique_ptr<Recording> recording;
};

} // namespace tnmx_test

#pragma once

// A real processor that has processed audio, with its editor open, for the
// editor suites: finding controls, ticking the view timer, clicking as the
// window system would, and the folder the snapshots go to.

#include "editor/PluginEditor.h"
#include "processor/ProcessorRig.h"
#include "support/ProcessorFixture.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tnmx_test
{

class EditorRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.prepare (juce::AudioChannelSet::stereo());
        runAudio();
    }

    void TearDown() override
    {
        closeEditor();
        rig.processor.releaseResources();
    }

    /** A quarter second of noise through the processor. */
    void runAudio (int blocks = 24)
    {
        juce::Random random (7);
        const int channels = rig.processor.getTotalNumOutputChannels();
        auto input = silence (channels, rig.blockSize * blocks);
        for (auto& channel : input)
            for (auto& x : channel)
                x = 0.5f * (random.nextFloat() - 0.5f);
        rig.run (input);
    }

    TavrinMorvexEditor& openEditor()
    {
        editor.reset (dynamic_cast<TavrinMorvexEditor*> (rig.processor.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    /** Closes the editor as a host's wrapper does. */
    void closeEditor()
    {
        if (editor != nullptr)
            rig.processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** One tick of the editor's view timer. */
    void tick()
    {
        editor->timerCallback();
    }

    /** A press and release at page point `p` on the deepest component there,
        delivered through the component tree as the window system would. */
    void clickPage (juce::Point<int> p, int clicks = 1)
    {
        auto& page = editor->scrollHost.scrollPage;
        auto* target = page.getComponentAt (p);
        ASSERT_NE (target, nullptr);
        const auto local = target->getLocalPoint (&page, p).toFloat();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent down (source, local, tnui::test::leftButton, 1.0f, 0, 0, 0, 0, target, target, now, local, now,
                                     clicks, false);
        target->mouseDown (down);
        editor->mouseDown (down); // the editor listens to every component of the page
        const juce::MouseEvent up (source, local, juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, target, target, now, local, now,
                                   clicks, false);
        target->mouseUp (up);
    }

    /** A click at the middle of `c`, which must be on the page. */
    void clickOn (juce::Component& c, int clicks = 1)
    {
        clickPage (editor->scrollHost.scrollPage.getLocalArea (c.getParentComponent(), c.getBounds()).getCentre(), clicks);
    }

    TavrinMorvexProcessor& processor() { return rig.processor; }

    ProcessorRig rig;
    std::unique_ptr<TavrinMorvexEditor> editor;
};

} // namespace tnmx_test

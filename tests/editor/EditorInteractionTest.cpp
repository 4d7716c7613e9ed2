// What the user does in the editor, with mouse events delivered to the
// components under the pointer: selecting taps and channels, the page buttons
// and "mode", the A/B slots, the detail button and the knobs.

#include "editor/EditorRig.h"

#include "editor/EditorGeometry.h"

#include "support/HostAutomation.h"

#include <limits>
#include <thread>

namespace tnmx_test
{
namespace
{

/** Records what the host hears of one parameter. */
struct HostRecorder : juce::AudioProcessorListener
{
    int index = -1;
    int changes = 0, gesturesBegun = 0, gesturesEnded = 0;
    float lastValue = -1.0f;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        if (parameterIndex == index)
        {
            ++changes;
            lastValue = newValue;
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        gesturesBegun += parameterIndex == index ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        gesturesEnded += parameterIndex == index ? 1 : 0;
    }
};

class EditorInteraction : public EditorRig
{
};

TEST_F (EditorInteraction, ClickInATapCellSelectsThatTap)
{
    auto& e = openEditor();
    e.choosePage (1);

    // The example points: the third cell of the second compact row, and a detail cell.
    clickPage ({ 430, 210 });
    EXPECT_EQ (e.selectedTap, 10);
    e.setExpanded (true);
    clickPage ({ 700, 300 });
    EXPECT_EQ (e.selectedTap, 11);
    EXPECT_TRUE (e.tapControls[11]->time->isVisible());
    EXPECT_FALSE (e.tapControls[10]->time->isVisible());

    for (bool detail : { false, true })
    {
        e.setExpanded (detail);
        for (int i = 0; i < 16; ++i)
        {
            const auto cell = EditorGeometry::tapCell (i, detail);
            // Left and top edges belong to the cell, right and bottom ones do not.
            for (const auto p : { cell.getCentre(), cell.getTopLeft(), cell.getBottomRight() - juce::Point<int> (1, 1) })
            {
                e.selectedTap = (i + 5) % 16;
                clickPage (p);
                EXPECT_EQ (e.selectedTap, i) << (detail ? "detail " : "compact ") << p.toString();
            }
        }

        // Between cells, left of them and below them nothing is hit.
        e.selectedTap = 4;
        const auto first = EditorGeometry::tapCell (0, detail);
        for (const auto p : { first.getTopRight() + juce::Point<int> (2, 5), first.getTopLeft() - juce::Point<int> (1, -5),
                              EditorGeometry::tapCell (12, detail).getBottomLeft() + juce::Point<int> (3, 0) })
        {
            clickPage (p);
            EXPECT_EQ (e.selectedTap, 4) << (detail ? "detail " : "compact ") << p.toString();
        }
    }
}

TEST_F (EditorInteraction, ChannelRowsReactAsFarAsTheBusHasChannels)
{
    auto& e = openEditor();
    e.choosePage (0);
    tick();

    for (bool detail : { false, true })
    {
        e.setExpanded (detail);
        e.selectedChannel = 0;
        clickPage (EditorGeometry::channelRow (1, detail).getCentre());
        EXPECT_EQ (e.selectedChannel, 1);
        // A stereo bus has two rows: row 5 is not there to click.
        clickPage (EditorGeometry::channelRow (5, detail).getCentre());
        EXPECT_EQ (e.selectedChannel, 1);
    }

    // The detail row spans 262..801 inclusive.
    e.selectedChannel = 1;
    clickPage ({ 801, 172 });
    EXPECT_EQ (e.selectedChannel, 0);
    e.selectedChannel = 1;
    clickPage ({ 802, 172 });
    EXPECT_EQ (e.selectedChannel, 1);

    closeEditor();
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    auto& wide = openEditor();
    wide.choosePage (0);
    tick();
    for (bool detail : { false, true })
    {
        wide.setExpanded (detail);
        for (int i = 11; i >= 0; --i)
        {
            clickPage (EditorGeometry::channelRow (i, detail).getCentre());
            EXPECT_EQ (wide.selectedChannel, i) << (detail ? "detail" : "compact");
        }
    }

    // The bus shrinks with channel 7 selected: its controls stay until another row is clicked.
    clickPage (EditorGeometry::channelRow (7, true).getCentre());
    rig.prepare (juce::AudioChannelSet::stereo());
    runAudio (2);
    tick();
    EXPECT_EQ (wide.viewChannelCount, 2);
    EXPECT_EQ (wide.selectedChannel, 7);
    EXPECT_TRUE (wide.channelControls[7]->time->isVisible());
    clickPage (EditorGeometry::channelRow (7, true).getCentre());
    EXPECT_EQ (wide.selectedChannel, 7);
    clickPage (EditorGeometry::channelRow (0, true).getCentre());
    EXPECT_EQ (wide.selectedChannel, 0);
    EXPECT_FALSE (wide.channelControls[7]->time->isVisible());
}

TEST_F (EditorInteraction, ClicksOnTheParticlesPageSelectNothing)
{
    auto& e = openEditor();
    e.setExpanded (true);
    e.choosePage (2);
    e.selectedTap = 3;
    e.selectedChannel = 1;
    clickPage (EditorGeometry::tapCell (0, true).getCentre());
    clickPage (EditorGeometry::channelRow (0, true).getCentre());
    EXPECT_EQ (e.selectedTap, 3);
    EXPECT_EQ (e.selectedChannel, 1);
}

TEST_F (EditorInteraction, PageButtonsSetModeForTheHostAndModeSetsThePage)
{
    auto& e = openEditor();
    HostRecorder host;
    host.index = processor().getValueTreeState().getParameter ("mode")->getParameterIndex();
    processor().addListener (&host);

    const juce::TextButton* buttons[] = { &e.channelsButton, &e.tapsButton, &e.particlesButton };
    for (int target : { 2, 1, 0, 2 })
    {
        const int before = host.changes;
        clickOn (*const_cast<juce::TextButton*> (buttons[target]));
        EXPECT_EQ (e.page, target);
        EXPECT_FLOAT_EQ (processor().rawValue ("mode"), (float) target);
        EXPECT_EQ (host.changes, before + 1);
        EXPECT_FLOAT_EQ (host.lastValue, (float) target * 0.5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (buttons[i]->getToggleState(), i == target);
    }
    EXPECT_EQ (host.gesturesBegun, 4);
    EXPECT_EQ (host.gesturesEnded, 4);

    // PARTICLES pressed while the host automates "mode" to CHANNELS: CHANNELS again within one tick.
    tnmx::test::setPlain (processor(), "mode", 0.0f);
    EXPECT_EQ (e.page, 2);
    tick();
    EXPECT_EQ (e.page, 0);
    EXPECT_TRUE (e.channelsButton.getToggleState());

    processor().removeListener (&host);
}

TEST_F (EditorInteraction, ABAndCopyActOnTheProcessorSlots)
{
    auto& e = openEditor();
    tnmx::test::setPlain (processor(), "dryWet", 20.0f);
    clickOn (e.topBar.bButton);
    EXPECT_EQ (processor().getActiveABSlot(), 1);
    EXPECT_TRUE (e.topBar.bButton.getToggleState());
    EXPECT_FALSE (e.topBar.aButton.getToggleState());

    // COPY while B is active: B stays active and both slots hold the current setting.
    tnmx::test::setPlain (processor(), "dryWet", 70.0f);
    clickOn (e.topBar.copyButton);
    EXPECT_EQ (processor().getActiveABSlot(), 1);
    EXPECT_TRUE (e.topBar.bButton.getToggleState());
    const auto slots = processor().getABState();
    EXPECT_TRUE (slots.slotValid[0] && slots.slotValid[1]);
    EXPECT_EQ (slots.slots[0], slots.slots[1]);
    EXPECT_NEAR (processor().rawValue ("dryWet"), 70.0f, 1.0e-3f);

    tnmx::test::setPlain (processor(), "dryWet", 10.0f);
    clickOn (e.topBar.aButton);
    EXPECT_EQ (processor().getActiveABSlot(), 0);
    EXPECT_NEAR (processor().rawValue ("dryWet"), 70.0f, 1.0e-3f);
    EXPECT_TRUE (e.topBar.aButton.getToggleState());
    EXPECT_FALSE (e.topBar.bButton.getToggleState());

    // The buttons only ever show the processor's slot: a switch from elsewhere shows at the next tick.
    processor().selectABSlot (1);
    tick();
    EXPECT_TRUE (e.topBar.bButton.getToggleState());
}

TEST_F (EditorInteraction, DetailButtonTogglesAndIsSavedWithTheState)
{
    auto& e = openEditor();
    // Without a display the room is unbounded (980 x 508 and 1200 x 818); a
    // test run that finds an X server gets the sizes of its screen.
    const auto room = e.screenRoomForWindow();
    EXPECT_FALSE (e.expanded);
    EXPECT_EQ (e.getLocalBounds().getBottomRight(), TavrinMorvexEditor::windowSizeFor (room, 980, 482));

    clickOn (e.topBar.detailButton);
    EXPECT_TRUE (e.expanded);
    EXPECT_EQ (e.topBar.detailButton.getButtonText(), "COMPACT");
    EXPECT_EQ (e.getLocalBounds().getBottomRight(), TavrinMorvexEditor::windowSizeFor (room, 1200, 792));
    EXPECT_EQ (e.contentHeight, 792);
    EXPECT_TRUE (processor().isUiExpanded());
    EXPECT_FALSE (e.brandPanel.isCompact());

    juce::MemoryBlock saved;
    processor().getStateInformation (saved);
    closeEditor();

    TavrinMorvexProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (restored.isUiExpanded());
    {
        std::unique_ptr<TavrinMorvexEditor> reopened (dynamic_cast<TavrinMorvexEditor*> (restored.createEditorIfNeeded()));
        ASSERT_NE (reopened, nullptr);
        EXPECT_TRUE (reopened->expanded);
        EXPECT_EQ (reopened->getLocalBounds().getBottomRight(), TavrinMorvexEditor::windowSizeFor (room, 1200, 792));
        restored.editorBeingDeleted (reopened.get());
    }

    auto& again = openEditor();
    clickOn (again.topBar.detailButton);
    EXPECT_FALSE (again.expanded);
    EXPECT_EQ (again.topBar.detailButton.getButtonText(), "DETAIL");
    EXPECT_FALSE (processor().isUiExpanded());
}

TEST_F (EditorInteraction, ControlsAreBoundToTheirParameters)
{
    auto& e = openEditor();
    e.setExpanded (true);
    e.choosePage (1);
    e.selectedTap = 6;
    e.showCurrentPage();

    // Double-click resets a knob to its parameter's default.
    tnmx::test::setPlain (processor(), "dryWet", 80.0f);
    EXPECT_NEAR (e.mixKnob.slider.getValue(), 80.0, 1.0e-3);
    const auto p = e.mixKnob.slider.getLocalBounds().getCentre().toFloat();
    e.mixKnob.slider.mouseDoubleClick (tnui::test::mouseEvent (e.mixKnob.slider, p, p, tnui::test::leftButton, 2));
    const auto* dryWet = processor().getValueTreeState().getParameter ("dryWet");
    EXPECT_NEAR (processor().rawValue ("dryWet"), dryWet->convertFrom0to1 (dryWet->getDefaultValue()), 1.0e-3f);

    // The tap's toggle and routing box write their own tap's parameters.
    auto& tap = *e.tapControls[6];
    const float before = processor().rawValue ("tap7On");
    clickOn (*tap.active);
    EXPECT_NE (processor().rawValue ("tap7On"), before);
    tap.routing->setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor().rawValue ("tap7Routing"), 5.0f);

    // A host change shows on the knob of the channel it belongs to.
    tnmx::test::setPlain (processor(), "ch12Time", 1234.0f);
    EXPECT_NEAR (e.channelControls[11]->time->slider.getValue(), 1234.0, 0.5);
    tnmx::test::setPlain (processor(), "particleCount", 77.0f);
    EXPECT_NEAR (e.particleCountKnob->slider.getValue(), 77.0, 1.0e-3);
}

/** Every bound control of the editor (hidden ones too) with its parameter. */
struct BoundControlOf
{
    juce::Component* control;
    juce::RangedAudioParameter* parameter;
};

void collectBoundControls (juce::Component& c, std::vector<BoundControlOf>& into)
{
    if (auto* knob = dynamic_cast<tnui::Knob*> (&c); knob != nullptr && knob->attachment != nullptr)
        into.push_back ({ knob, &knob->attachment->getParameter() });
    if (auto* toggle = dynamic_cast<tnui::Toggle*> (&c); toggle != nullptr && toggle->attachment != nullptr)
        into.push_back ({ toggle, &toggle->attachment->getParameter() });
    if (auto* box = dynamic_cast<tnui::ChoiceBox*> (&c); box != nullptr && box->attachment != nullptr)
        into.push_back ({ box, &box->attachment->getParameter() });
    if (auto* row = dynamic_cast<tnui::ChoiceSegment*> (&c); row != nullptr && row->attachment != nullptr)
        into.push_back ({ row, &row->attachment->parameter });
    for (auto* child : c.getChildren())
        collectBoundControls (*child, into);
}

/** Whether `control` shows plain value `plain` of its parameter. */
::testing::AssertionResult shows (juce::Component& control, juce::RangedAudioParameter& parameter, float plain)
{
    if (auto* knob = dynamic_cast<tnui::Knob*> (&control))
    {
        if (std::abs (knob->slider.getValue() - plain) <= 1.0e-3 * std::max (1.0f, std::abs (plain)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "knob at " << knob->slider.getValue();
    }
    if (auto* toggle = dynamic_cast<tnui::Toggle*> (&control))
    {
        if (toggle->getToggleState() == (plain >= 0.5f))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "toggle " << (toggle->getToggleState() ? "on" : "off");
    }
    if (auto* box = dynamic_cast<tnui::ChoiceBox*> (&control))
    {
        const int expected = juce::roundToInt (parameter.convertTo0to1 (plain) * (float) (box->getNumItems() - 1));
        if (box->getSelectedItemIndex() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "item " << box->getSelectedItemIndex() << " selected";
    }
    if (auto* row = dynamic_cast<tnui::ChoiceSegment*> (&control))
    {
        int lit = -1;
        for (int i = 0; i < row->buttons.size(); ++i)
            if (auto* b = dynamic_cast<juce::Button*> (row->buttons[i]); b != nullptr && b->getToggleState())
                lit = i;
        if (lit == (int) std::lround (plain))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "segment " << lit << " lit";
    }
    return ::testing::AssertionFailure() << "not a bound control";
}

// A host's automation arrives on its audio thread, where the controls do
// nothing with it: every bound control of the editor, on every page, shows it
// at the editor's next view refresh, whether the host set it as a host does
// or as the VST3 wrapper applies it inside process().
TEST_F (EditorInteraction, EveryControlShowsAutomationFromTheAudioThreadAtTheNextRefresh)
{
    auto& e = openEditor();
    std::vector<BoundControlOf> controls;
    collectBoundControls (e, controls);
    // 12 channels of 6, 16 taps of 10, 12 particle controls, the 9 global
    // knobs, 6 global toggles, motion and bypass (the preset box shows what
    // the processor names, at every refresh).
    EXPECT_EQ (controls.size(), 12u * 6 + 16 * 10 + 12 + 9 + 6 + 1 + 1);

    auto& tree = processor().getValueTreeState();
    const auto target = [] (juce::RangedAudioParameter& p) { return p.getDefaultValue() < 0.5f ? 0.8f : 0.2f; };

    std::thread audio ([&]
    {
        int i = 0;
        for (const auto& c : controls)
        {
            const float value = target (*c.parameter);
            if (i++ % 2 == 0)
            {
                c.parameter->setValueNotifyingHost (value);
            }
            else
            {
                c.parameter->setValue (value);
                c.parameter->sendValueChangedMessageToListeners (value);
            }
        }
    });
    audio.join();

    tick();
    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.parameter->paramID);
        const float plain = tree.getRawParameterValue (c.parameter->paramID)->load();
        ASSERT_NE (plain, c.parameter->convertFrom0to1 (c.parameter->getDefaultValue()));
        EXPECT_TRUE (shows (*c.control, *c.parameter, plain));
    }
}

// Every knob of the editor (the global ones, each channel's, each tap's and
// the particle cloud's), built on a state in which every value a knob can
// show stands away from its default: a double-click sets that knob's
// parameter, and only it, to the parameter's default, whatever the value was
// when the knob was built or just before.
TEST_F (EditorInteraction, DoubleClickReturnsEveryKnobToItsParametersDefault)
{
    const auto& parameters = processor().getParameters();
    for (auto* p : parameters)
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr || dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        {
            const float d = p->getDefaultValue();
            p->setValueNotifyingHost (d < 0.5f ? d + 0.4f : d - 0.4f);
        }

    auto& e = openEditor();
    std::vector<BoundControlOf> controls;
    collectBoundControls (e, controls);
    int knobs = 0;
    for (const auto& [control, parameter] : controls)
    {
        auto* knob = dynamic_cast<tnui::Knob*> (control);
        if (knob == nullptr)
            continue;
        ++knobs;
        SCOPED_TRACE (parameter->getParameterID());
        std::vector<float> before;
        for (auto* p : parameters)
            before.push_back (p->getValue());

        const auto centre = knob->slider.getLocalBounds().getCentre().toFloat();
        knob->slider.mouseDoubleClick (tnui::test::mouseEvent (knob->slider, centre, centre, tnui::test::leftButton, 2));

        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
        EXPECT_TRUE (shows (*knob, *parameter, parameter->convertFrom0to1 (parameter->getDefaultValue())));
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            if (parameters[(int) i] != parameter)
            {
                EXPECT_EQ (parameters[(int) i]->getValue(), before[i]) << parameters[(int) i]->getName (64) << " changed too";
            }
        }
    }
    EXPECT_EQ (knobs, 9 + 12 * 3 + 16 * 6 + 10);
}

// A host sending every parameter a value that is no number, or an infinite
// one, from its audio thread: the editor shows and paints every page in both
// sizes without an assertion (the test runner fails on any), each control at
// its parameter's value, or its default where the value is no number, and the
// audio stays finite. The NaN pages are saved as editor-host-nan-*.png.
TEST_F (EditorInteraction, EveryPagePaintsHostValuesThatAreNoNumber)
{
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    auto& e = openEditor();
    std::vector<BoundControlOf> controls;
    collectBoundControls (e, controls);
    auto& tree = processor().getValueTreeState();

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        int noNumber = 0;
        for (auto* parameter : processor().getParameters())
        {
            tnmx::test::hostSends (*parameter, bad, tnmx::test::HostThread::audio);
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                noNumber += std::isnan (tree.getRawParameterValue (ranged->paramID)->load()) ? 1 : 0;
        }
        if (std::isnan (bad))
        {
            EXPECT_GT (noNumber, 100);   // every float and bool parameter
        }

        auto input = silence (12, rig.blockSize * 4);
        input[0][0] = 1.0f;
        for (const auto& channel : rig.run (input))
            for (const float x : channel)
                ASSERT_TRUE (std::isfinite (x));

        tick();
        for (const auto& c : controls)
        {
            SCOPED_TRACE (c.parameter->paramID);
            const float plain = tree.getRawParameterValue (c.parameter->paramID)->load();
            EXPECT_TRUE (shows (*c.control, *c.parameter,
                                std::isnan (plain) ? c.parameter->convertFrom0to1 (c.parameter->getDefaultValue()) : plain));
        }

        for (const bool detail : { false, true })
            for (int page = 0; page < 3; ++page)
            {
                e.setExpanded (detail);
                e.choosePage (page);   // "mode" is a choice: the framework made the host's value a number
                tick();
                const auto image = e.createComponentSnapshot (e.getLocalBounds());
                if (std::isnan (bad))
                    tnui::test::savePng (image, juce::String ("editor-host-nan-") + (detail ? "detail-" : "compact-")
                                                    + juce::StringArray { "channels", "taps", "particles" }[page]);
            }
    }
}

TEST_F (EditorInteraction, OpeningAndClosingLeavesNoListenerBehind)
{
    for (int i = 0; i < 20; ++i)
    {
        auto& e = openEditor();
        e.setExpanded (i % 2 == 0);
        e.choosePage (i % 3);
        tick();
        closeEditor();
    }

    // Parameter changes after the editors are gone reach nothing that was
    // freed (the sanitizer build's morvex-editor-cycles makes any such access fatal).
    for (auto* parameter : processor().getParameters())
        for (const float v : { 0.0f, 1.0f, parameter->getDefaultValue() })
            parameter->setValueNotifyingHost (v);
    runAudio (4);
    EXPECT_EQ (processor().getActiveEditor(), nullptr);
}

} // namespace
} // namespace tnmx_test

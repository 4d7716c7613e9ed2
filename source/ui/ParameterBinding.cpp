/*
 * Keeps sliders, buttons and combo boxes in step with plugin parameters, in both directions. A
 * ParameterBinding watches one parameter: a change made on the message thread is shown at once
 * through its callback, and one from another thread waits until refresh() finds that the stored
 * value differs from the last one shown. Each control's binding holds such a ParameterBinding,
 * sets the control from its callback and listens to the control to write the user's changes back.
 * The ignoreCallbacks flag stops a value just shown from being written back as a user's change.
 */
#include "ParameterBinding.h"

#include <cmath>
#include <limits>

namespace tnui
{

namespace
{
    // The reference points into the tree's own storage, so the tree must outlive the binding.
    const std::atomic<float>& plainValueOf (juce::AudioProcessorValueTreeState& state,
                                            const juce::RangedAudioParameter& parameter)
    {
        auto* value = state.getRawParameterValue (parameter.paramID);
        jassert (value != nullptr); // the parameter must belong to the tree
        // Static, so that the reference stays valid after the return. A parameter that is not in
        // the tree then reads as 0.
        static const std::atomic<float> none { 0.0f };
        return value != nullptr ? *value : none;
    }

    // NaN never equals itself, so without the second test a parameter holding NaN would be shown
    // again on every refresh.
    bool sameValue (float a, float b) noexcept
    {
        return a == b || (std::isnan (a) && std::isnan (b));
    }
} // namespace

//==============================================================================
ParameterBinding::ParameterBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& p,
                                    std::function<void (float)> callback)
    : parameter (p),
      value (plainValueOf (state, p)),
      showValue (std::move (callback))
{
    // Added last, because a callback may arrive from another thread as soon as the listener is
    // registered.
    parameter.addListener (this);
}

ParameterBinding::~ParameterBinding()
{
    parameter.removeListener (this);
}

// A separate call rather than part of the constructor: the callback leads back into the owning
// binding, which may use this object, so both must be fully constructed first.
void ParameterBinding::sendInitialUpdate()
{
    show (value.load());
}

// Compares the raw stored value, so several changes between two calls lead to one update, showing
// the latest. The first call shows the value in any case.
void ParameterBinding::refresh()
{
    const float plain = value.load();
    if (! shownOnce || ! sameValue (plain, lastValue))
        show (plain);
}

float ParameterBinding::showable (float plain) const noexcept
{
    return std::isfinite (plain) ? plain : parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void ParameterBinding::show (float plain)
{
    // Stores the raw value, not the default shown in its place. Otherwise a parameter holding no
    // number would differ from lastValue at every refresh and be shown again each time.
    lastValue = plain;
    shownOnce = true;
    if (showValue != nullptr)
        showValue (showable (plain));
}

void ParameterBinding::parameterValueChanged (int, float newValue)
{
    // Any other thread (a host's automation on its audio thread) leaves the
    // change to the next refresh: nothing is posted, nothing locked.
    if (std::this_thread::get_id() != messageThread)
        return;

    // The framework's tree updates the plain value after this listener has
    // run, so it is taken from the normalised one, as the tree takes it.
    show (std::isnan (newValue) ? std::numeric_limits<float>::quiet_NaN() : parameter.convertFrom0to1 (newValue));
}

// The comparison is exact and made on the normalised value, so setting a control to what the
// parameter already holds sends nothing to the host.
bool ParameterBinding::wouldChange (float normalised) const
{
    // A parameter holding no number takes any value (and is not read through
    // the framework's range code, which asserts on it).
    return ! std::isfinite (value.load()) || parameter.getValue() != normalised;
}

// For changes made in one step, such as a click or a menu choice. Both tests come before
// beginGesture, so the host never sees a gesture without a change in it.
void ParameterBinding::setValueAsCompleteGesture (float plainValue)
{
    if (! std::isfinite (plainValue))
        return;

    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (! wouldChange (normalised))
        return;

    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    endGesture();
}

void ParameterBinding::beginGesture()
{
    parameter.beginChangeGesture();
}

// Opens no gesture itself: the caller puts beginGesture and endGesture around a run of these
// calls, so that a whole drag reaches the host as one.
void ParameterBinding::setValueAsPartOfGesture (float plainValue)
{
    if (! std::isfinite (plainValue))
        return;

    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (wouldChange (normalised))
        parameter.setValueNotifyingHost (normalised);
}

void ParameterBinding::endGesture()
{
    parameter.endChangeGesture();
}

//==============================================================================
SliderBinding::SliderBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                              juce::Slider& s)
    : slider (s),
      binding (state, parameter, [this] (float plain) { setValue (plain); })
{
    // The functions below stay in the slider and hold this pointer, so the parameter must outlive
    // any use of them.
    auto* p = &parameter;
    slider.valueFromTextFunction = [p] (const juce::String& text)
    {
        return (double) p->convertFrom0to1 (p->getValueForText (text));
    };
    slider.textFromValueFunction = [p] (double v) { return p->getText (p->convertTo0to1 ((float) v), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider's range is the parameter's, its own ends substituted as the
    // slider asks (as the framework's attachment builds it).
    auto range = parameter.getNormalisableRange();
    // Each function has its own copy of the range. Overwriting its ends therefore affects neither
    // the parameter nor the other two, and keeps the parameter's skew or custom mapping.
    auto from0to1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0to1 = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) mapped);
    };
    auto snap = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) mapped);
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end, std::move (from0to1),
                                                  std::move (to0to1), std::move (snap) };
    // The constructor taking functions does not set these three; without the copy the slider would
    // report an interval of 0.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The range has to be in place by now, or the slider would clamp the value to its old one.
    binding.sendInitialUpdate();
    // The slider reports only an actual change, so this runs its hook even when the initial value
    // equals the one it already had.
    slider.valueChanged();
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
}

void SliderBinding::setValue (float plain)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // The notification must be synchronous: a later one would arrive after the flag is reset and
    // be taken for the user's change.
    slider.setValue (plain, juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        binding.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ButtonBinding::ButtonBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                              juce::Button& b)
    : button (b),
      binding (state, parameter, [this] (float plain) { setValue (plain); })
{
    binding.sendInitialUpdate();
    button.addListener (this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener (this);
}

void ButtonBinding::setValue (float plain)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // A notifying state change also counts as a click, so buttonClicked runs inside this call and
    // relies on the flag to do nothing.
    button.setToggleState (plain >= 0.5f, juce::sendNotificationSync);
}

void ButtonBinding::buttonClicked (juce::Button*)
{
    // Writes plain values of 1 and 0, so the parameter's range has to contain both.
    if (! ignoreCallbacks)
        binding.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
ComboBoxBinding::ComboBoxBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                                  juce::ComboBox& c)
    : comboBox (c),
      binding (state, parameter, [this] (float plain) { setValue (plain); })
{
    // The items must already be in the box, since setValue works out the index from their number.
    binding.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxBinding::~ComboBoxBinding()
{
    comboBox.removeListener (this);
}

void ComboBoxBinding::setValue (float plain)
{
    const auto normalised = binding.parameter.convertTo0to1 (plain);
    // Spreads the items evenly over 0..1: with five items a normalised 0.5 gives 0.5 * 4 = index
    // 2. comboBoxChanged does the reverse, 2 / 4 = 0.5.
    const auto index = juce::roundToInt (normalised * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxBinding::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto items = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // With a single item the division would be by zero, so the start of the range is used.
    const auto normalised = items > 1 ? selected / (float) (items - 1) : 0.0f;
    // Turned into a plain value because setValueAsCompleteGesture expects one and normalises it
    // again.
    binding.setValueAsCompleteGesture (binding.parameter.convertFrom0to1 (normalised));
}

//==============================================================================
namespace
{
    // Visits a component before its children and the children in their own order, so the result
    // follows the component tree from the top. The search goes on below a bound control as well.
    void collectBoundControls (juce::Component& c, std::vector<BoundControl*>& into)
    {
        if (auto* control = dynamic_cast<BoundControl*> (&c))
            into.push_back (control);

        for (auto* child : c.getChildren())
            collectBoundControls (*child, into);
    }
} // namespace

// The root itself is included if it is bound. The pointers are not owned and stay valid only as
// long as their components, so the list must be collected anew after controls are removed.
std::vector<BoundControl*> findBoundControls (juce::Component& root)
{
    std::vector<BoundControl*> found;
    collectBoundControls (root, found);
    return found;
}

} // namespace tnui

/*
 * Builds a toggle button whose state follows one parameter through a ButtonBinding, made in the
 * constructor if the id is found. refreshFromParameter() passes on to that binding, and the label
 * depends on the toggle state and the off text.
 */
#include "Toggle.h"

#include "Colours.h"

namespace tnui
{

Toggle::Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                const juce::String& buttonText, const juce::String& role)
    : juce::ToggleButton (buttonText)
{
    getProperties().set (Roles::property, role);

    auto* parameter = state.getParameter (parameterId);
    setTooltip (buttonText + "  |  " + (parameter != nullptr ? parameter->getName (80) : juce::String()));

    if (parameter != nullptr)
        attachment = std::make_unique<ButtonBinding> (state, *parameter, *this);
}

// The binding, a member, is destroyed before the button base it refers to.
Toggle::~Toggle() = default;

void Toggle::refreshFromParameter()
{
    if (attachment != nullptr)
        attachment->refresh();
}

void Toggle::setOffText (const juce::String& newOffText)
{
    offText = newOffText;
    repaint();
}

juce::String Toggle::getShownText() const
{
    return getToggleState() || offText.isEmpty() ? getButtonText() : offText;
}

} // namespace tnui

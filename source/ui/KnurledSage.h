#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnui::knobs
{

/** Paints a rotary control as a small machined knob seen from above: a soft
    drop shadow, a light grey knurled skirt, a domed cap tinted with `colour`,
    a value arc outside the skirt and a pointer on the cap. Every size follows
    one scale factor, 1 for areas of 55 pixels or more and never below 0.4, so
    a larger area centres the same knob instead of growing it.

    `position` 0..1 is the slider's proportional value, `startAngle` and
    `endAngle` the rotary range in radians clockwise from twelve o'clock. A
    disabled knob shows a paler arc and a neutral pointer. Stateless; message
    thread. */
void knurledSage (juce::Graphics& g, juce::Rectangle<float> area, float position,
                  float startAngle, float endAngle, juce::Colour colour, bool enabled);

} // namespace tnui::knobs

#include "editor/PluginEditor.h"

#include "engine/Angles.h"
#include "engine/DelayTime.h"
#include "ui/Caption.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <cmath>

// The orbit view: a small animated map of the echo field seen from above.
// It reads no audio: the voices are rebuilt from the parameters at every paint and moved by the editor's own motion generator and
// particle cloud on the animation clock, so they move as the engine moves them.

namespace
{
constexpr double kCentreX = 179.0, kCentreY = 121.26;   // from the view's top-left corner
constexpr double kRing = 95.46;
constexpr int kMaxParticleDots = 24;

juce::Point<float> onRing (juce::Point<double> centre, double azimuthDeg, double radius)
{
    const double a = tnmx::degreesToRadians (azimuthDeg);
    return { (float) (centre.x + radius * std::sin (a)), (float) (centre.y - radius * std::cos (a)) };
}

void fillDot (juce::Graphics& g, juce::Point<float> p, float diameter)
{
    g.fillEllipse (p.x - 0.5f * diameter, p.y - 0.5f * diameter, diameter, diameter);
}
} // namespace

//==============================================================================
juce::Point<float> TavrinMorvexEditor::orbitPlacement (const OrbitObject& o, juce::Point<int> origin, double tau) const
{
    const double az = tnmx::wrap180 (o.azimuthDeg + (o.moving ? viewMotion.azimuthOffsetDegAt (o.phase, tau) : 0.0));
    const double el = juce::jlimit (0.0, 90.0, o.elevationDeg + (o.moving ? viewMotion.elevationOffsetDegAt (o.phase, tau) : 0.0));
    const double radius = kRing * (1.0 - 0.32 * el / 90.0) * (0.58 + 0.42 * juce::jlimit (0.0, 1.0, o.distance));
    return onRing ({ origin.x + kCentreX, origin.y + kCentreY }, az, radius);
}

int TavrinMorvexEditor::collectOrbitObjects (OrbitObjects& objects)
{
    int n = 0;
    const auto params = viewParameters();

    if (params.mode == 1)
    {
        const double golden = (std::sqrt (5.0) - 1.0) / 2.0;
        for (int t = 0; t < tnmx::kNumTaps; ++t)
        {
            const auto& tap = params.taps[(size_t) t];
            if (! tap.on)
                continue;

            auto& o = objects[(size_t) n++];
            o = {};
            o.azimuthDeg = tap.azimuth;
            o.elevationDeg = juce::jlimit (0.0, 90.0, tap.elevation);
            o.distance = juce::jlimit (0.0, 1.0, tap.distance);
            o.delaySeconds = juce::jlimit (0.001, 5.0, tnmx::tapDelayTimeMs (params, t) / 1000.0);
            o.feedback = juce::jlimit (0.0, 0.95, tap.feedback);
            o.phase = tnmx::wrap01 (t * golden);
            o.moving = true;
            o.selected = t == selectedTap;
            o.index = t;
        }
    }
    else if (params.mode == 2)
    {
        const auto& field = viewParticleField (params);
        const double feedback = juce::jlimit (0.0, 0.95, params.particles.feedback);

        for (int k = 0; k < juce::jmin (field.getCount(), kMaxParticleDots); ++k)
        {
            const auto& p = field[k];
            auto& o = objects[(size_t) n++];
            o = {};
            o.azimuthDeg = p.azimuthDeg;
            o.elevationDeg = p.elevationDeg;
            o.distance = p.depth;
            o.delaySeconds = juce::jlimit (0.001, 5.0, p.timeMs / 1000.0);
            o.feedback = feedback;
            o.phase = p.phase;
            o.moving = true;
            o.selected = k == 0;
            o.index = -1;
        }
    }
    else
    {
        for (int c = 0; c < juce::jmin (viewChannelCount, tnmx::kNumChannels, viewBus.numChannels); ++c)
        {
            const auto& info = viewBus.info[(size_t) c];
            const auto& ch = params.channels[(size_t) c];
            if (! info.directional || ! viewBus.placed[(size_t) c] || ! ch.active)
                continue;

            auto& o = objects[(size_t) n++];
            o = {};
            o.azimuthDeg = info.azimuthDeg;
            o.elevationDeg = info.elevationDeg;
            o.distance = 0.9;
            o.delaySeconds = juce::jlimit (0.001, 5.0, tnmx::channelDelayTimeMs (params, c) / 1000.0);
            o.feedback = juce::jlimit (0.0, 0.95, ch.feedback);
            o.moving = false;
            o.selected = expanded && page == 0 && c == selectedChannel;
            o.index = -1;
        }
    }

    return n;
}

//==============================================================================
void TavrinMorvexEditor::paintOrbitView (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto origin = area.getPosition();
    const float ox = (float) origin.x, oy = (float) origin.y;
    const juce::Point<double> centre (origin.x + kCentreX, origin.y + kCentreY);
    const auto c = centre.toFloat();
    const auto& fonts = tnui::Fonts::get();
    const auto accent = lookAndFeel.accent;
    const auto ink = tnui::Colours::ink, mute = tnui::Colours::mute, hair = tnui::Colours::hair;

    const int type = juce::jlimit (0, 5, viewMotionType);
    const double rate = juce::jlimit (0.002, 4.0, (double) viewMotionSpeed);
    const double wl = juce::jlimit (0.0, 1.0, (double) wetLevel);

    // 1. Title and motion name.
    static constexpr const char* kMotionNames[] = { "Static", "Rotate CW", "Rotate CCW", "Random", "Up-Down", "Float" };
    tnui::drawCaption (g, "spatial orbit", { ox, oy, 160.0f, 12.0f }, juce::Justification::centredLeft, mute, 9.5f);
    tnui::drawCaption (g, viewMotionType > 4 ? "Float" : kMotionNames[type], { ox + 198.0f, oy, 160.0f, 12.0f },
                       juce::Justification::centredRight, accent, 9.5f);

    // 2. Rings, "front" and the listener.
    const float ring = (float) kRing, inner = (float) (0.56 * kRing);
    g.setColour (ink.withAlpha ((juce::uint8) 0x8C));
    g.drawEllipse (c.x - ring, c.y - ring, 2.0f * ring, 2.0f * ring, 1.1f);
    g.setColour (hair);
    g.drawEllipse (c.x - inner, c.y - inner, 2.0f * inner, 2.0f * inner, 1.0f);
    tnui::drawCaption (g, "front", { c.x - 24.0f, c.y - ring - 12.0f, 48.0f, 10.0f }, juce::Justification::centred, hair, 8.0f);
    g.setColour (ink);
    fillDot (g, c, 5.0f);

    // 3. Loudspeakers of the bus; the LFE has no place.
    const auto labelFont = fonts.grotesk (8.5f, false, 0.0f);
    for (int i = 0; i < juce::jmin (juce::jmax (viewChannelCount, 1), viewBus.numChannels); ++i)
    {
        const auto& info = viewBus.info[(size_t) i];
        if (! info.directional || ! viewBus.placed[(size_t) i])
            continue;

        const double el = info.elevationDeg;
        const double r = el < 0.0 ? kRing : kRing * (1.0 - 0.32 * juce::jmin (el, 90.0) / 90.0);
        const auto p = onRing (centre, info.azimuthDeg, r);
        g.setColour (ink.withAlpha ((juce::uint8) 0x80));
        fillDot (g, p, 4.5f);
        g.setColour (mute.withAlpha ((juce::uint8) 0xBF));
        g.setFont (labelFont);
        g.drawText (channelLabel (i), juce::Rectangle<float> (p.x - 15.0f, p.y + 3.0f, 30.0f, 10.0f), juce::Justification::centred, false);
    }

    // 4. The running voices of the engine's mode.
    OrbitObjects objects;
    const int count = collectOrbitObjects (objects);

    // 6. One motion cycle ahead of the first moving, selected voice.
    for (int i = 0; i < count; ++i)
    {
        const auto& o = objects[(size_t) i];
        if (! (o.moving && o.selected))
            continue;

        juce::Path path;
        path.preallocateSpace (3 * 65 + 2);
        for (int k = 0; k <= 64; ++k)
        {
            const auto p = orbitPlacement (o, origin, viewClock + k / 64.0 * (1.0 / rate));
            if (k == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        break;
    }

    // 7. Each voice with its fading echoes, oldest first.
    const auto numberFont = fonts.grotesk (8.0f, true, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const auto& o = objects[(size_t) i];
        const int echoes = orbitEchoCount (o.feedback);

        for (int j = echoes - 1; j >= 1; --j)
        {
            const double f = std::pow (1.0 - (double) j / (echoes + 1), 1.5);
            const double a = juce::jlimit (0.0, 0.85, f * (0.35 + 0.65 * wl) * 0.9);
            if (a < 0.02)
                continue;

            const auto p = orbitPlacement (o, origin, o.moving ? viewClock - j * o.delaySeconds : viewClock);
            g.setColour (accent.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0)));
            fillDot (g, p, (float) (3.2 + 2.6 * f));
        }

        const auto p = orbitPlacement (o, origin, viewClock);
        const auto d = (float) (2.0 * (3.0 + 2.0 * wl + (o.selected ? 1.2 : 0.0)));
        g.setColour (accent);
        fillDot (g, p, d);

        if (o.selected)
        {
            const float ringSize = d + 7.0f;
            g.setColour (ink);
            g.drawEllipse (p.x - 0.5f * ringSize, p.y - 0.5f * ringSize, ringSize, ringSize, 1.0f);
        }

        if (o.index >= 0)
        {
            g.setColour (tnui::Colours::cream);
            g.setFont (numberFont);
            g.drawText (juce::String (o.index + 1), juce::Rectangle<float> (p.x - 7.0f, p.y - 5.0f, 14.0f, 11.0f),
                        juce::Justification::centred, false);
        }
    }

    // 8. Summary: motion, then the feedback of the selected (else the first) voice.
    const char* const separator = "  \xc2\xb7  ";
    juce::String summary;
    bool anyMoving = false;
    for (int i = 0; i < count; ++i)
        anyMoving = anyMoving || objects[(size_t) i].moving;

    if (anyMoving)
    {
        static constexpr const char* kMotionParts[] = { "static", "", "", "jumps 180 deg", "lift 90 deg", "swing 34 deg" };
        if (type == 1 || type == 2)
            summary << "1 turn " << juce::String (1.0 / rate, 1) << " s";
        else
            summary << kMotionParts[type];
        summary << juce::String::fromUTF8 (separator) << juce::String (rate, 2) << " Hz";
    }
    else
    {
        summary << (count == 0 ? "no delay running" : "one dot per channel");
    }

    if (count > 0)
    {
        double fb = objects[0].feedback;
        for (int i = 0; i < count; ++i)
            if (objects[(size_t) i].selected)
                fb = objects[(size_t) i].feedback;

        summary << juce::String::fromUTF8 (separator) << "fb " << juce::roundToInt (100.0 * fb) << " %";
        if (const int repeats = orbitRepeatCount (fb); repeats > 0)
            summary << juce::String::fromUTF8 (separator) << repeats << " repeats";
    }

    tnui::drawCaption (g, summary, { ox, oy + 244.0f, 358.0f, 12.0f }, juce::Justification::centredLeft, mute, 9.0f);
}

int TavrinMorvexEditor::orbitEchoCount (double feedback) noexcept
{
    const int n = juce::jmin ((int) std::round (11.0 * feedback), 10);
    return n < 2 ? 1 : n;
}

int TavrinMorvexEditor::orbitRepeatCount (double feedback) noexcept
{
    // Repeats before an echo falls below 2 % of its level.
    if (! (juce::jmin (feedback, 0.95) >= 0.03))
        return 0;
    const double n = std::floor (std::log (0.02) / std::log (juce::jmin (feedback, 0.95)));
    return n < 2.0 ? 1 : (int) juce::jmin (n, 64.0);
}

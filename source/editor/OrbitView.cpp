#include "editor/PluginEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/OrbitGeometry.h"

#include "engine/Angles.h"
#include "engine/DelayTime.h"
#include "engine/EchoPrediction.h"
#include "engine/ParameterIds.h"
#include "ui/Caption.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <cmath>

// The orbit view: a small animated map of the echo field seen from above.
// It reads no audio: the voices are rebuilt from the parameters at every paint (the particles from the editor's own cloud) and
// placed on the animation clock by the engine's own rule for where it pans a moving voice, so they move as the engine moves them.

namespace
{
constexpr int kMaxParticleDots = 100;

juce::Point<float> inView (juce::Point<int> origin, juce::Point<double> p)
{
    return { (float) (origin.x + p.x), (float) (origin.y + p.y) };
}

void fillDot (juce::Graphics& g, juce::Point<float> p, float diameter)
{
    g.fillEllipse (p.x - 0.5f * diameter, p.y - 0.5f * diameter, diameter, diameter);
}
} // namespace

//==============================================================================
juce::Point<float> TavrinMorvexEditor::orbitPlacement (const OrbitObject& o, juce::Point<int> origin, double tau, double* elevationDeg) const
{
    // A moving voice stands where the engine pans it, by the engine's own rule.
    double az = tnmx::wrap180 (o.azimuthDeg), el = juce::jlimit (0.0, 90.0, o.elevationDeg);
    if (o.moving)
        tnmx::movedVoicePlace (viewMotion, o.voice, tau, o.azimuthDeg, o.elevationDeg, az, el);
    if (elevationDeg != nullptr)
        *elevationDeg = el;
    return inView (origin, OrbitGeometry::place (az, el, o.distance));
}

int TavrinMorvexEditor::collectOrbitObjects (OrbitObjects& objects)
{
    int n = 0;
    const auto params = viewParameters();
    viewMotion = tnmx::voiceMotion (params);

    if (params.mode == 1)
    {
        for (int t = 0; t < tnmx::kNumTaps; ++t)
        {
            const auto& tap = params.taps[(size_t) t];
            if (! tap.on)
                continue;

            auto& o = objects[(size_t) n++];
            o = {};
            o.azimuthDeg = tap.azimuth;
            o.elevationDeg = tap.elevation;
            o.distance = juce::jlimit (0.0, 1.0, tap.distance);
            o.delaySeconds = juce::jlimit (0.001, 5.0, tnmx::tapDelayTimeMs (params, t) / 1000.0);
            o.feedback = juce::jlimit (0.0, 0.95, tap.feedback);
            o.voice = t;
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
            o.voice = k;
            o.moving = true;
            o.selected = k == 0;
            o.index = -1;
            o.particle = true;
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
    const auto c = inView (origin, { OrbitGeometry::kCentreX, OrbitGeometry::kCentreY });
    const auto& fonts = tnui::Fonts::get();
    const auto accent = lookAndFeel.accent;
    const auto ink = tnui::Colours::ink, mute = tnui::Colours::mute, hair = tnui::Colours::hair, cream = tnui::Colours::cream;

    const int type = juce::jlimit (0, 5, viewMotionType);
    const double rate = juce::jlimit (0.002, 4.0, (double) viewMotionSpeed);
    const double wl = juce::jlimit (0.0, 1.0, (double) wetLevel);

    // 1. The motion's name (the view switch, left of it, names the view).
    static constexpr const char* kMotionNames[] = { "Static", "Rotate CW", "Rotate CCW", "Random", "Up-Down", "Float" };
    tnui::drawCaption (g, viewMotionType > 4 ? "Float" : kMotionNames[type], { ox + 198.0f, oy, 160.0f, 12.0f },
                       juce::Justification::centredRight, accent, 9.5f);

    // 2. Elevation rings (the upper hemisphere seen from above), the four
    // directions and the listener.
    for (const double ringEl : OrbitGeometry::kElevationRings)
    {
        const auto r = (float) OrbitGeometry::ringRadius (ringEl);
        if (ringEl == 0.0)
            g.setColour (ink.withAlpha ((juce::uint8) 0x8C));
        else
            g.setColour (ink.withAlpha ((juce::uint8) 0x38));
        g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, ringEl == 0.0 ? 1.1f : 1.0f);
        tnui::drawCaption (g, juce::String ((int) ringEl) + juce::String::fromUTF8 ("\xc2\xb0"), { c.x - 14.0f, c.y + r - 10.0f, 28.0f, 9.0f },
                           juce::Justification::centred, mute.withAlpha ((juce::uint8) 0xB3), 7.5f);
    }

    const float ring = (float) OrbitGeometry::kRing;
    tnui::drawCaption (g, "front", { c.x - 30.0f, c.y - ring - 26.0f, 60.0f, 10.0f }, juce::Justification::centred, mute, 8.5f);
    tnui::drawCaption (g, "back", { c.x - 30.0f, c.y + ring + 16.0f, 60.0f, 10.0f }, juce::Justification::centred, mute, 8.5f);
    tnui::drawCaption (g, "left", { c.x - ring - 64.0f, c.y - 5.0f, 40.0f, 10.0f }, juce::Justification::centredRight, mute, 8.5f);
    tnui::drawCaption (g, "right", { c.x + ring + 24.0f, c.y - 5.0f, 40.0f, 10.0f }, juce::Justification::centredLeft, mute, 8.5f);
    g.setColour (ink);
    fillDot (g, c, 5.0f);

    // 3. Loudspeakers of the bus, each named just outside its place, where no
    // channel dot sits: ear-level ones as dots on the outer ring, raised ones
    // as open squares on their elevation's ring. The LFE has no place.
    const auto labelFont = fonts.grotesk (9.0f, false, 0.0f);
    g.setFont (labelFont);
    for (int i = 0; i < juce::jmin (juce::jmax (viewChannelCount, 1), viewBus.numChannels); ++i)
    {
        const auto& info = viewBus.info[(size_t) i];
        if (! info.directional || ! viewBus.placed[(size_t) i])
            continue;

        const bool raised = info.elevationDeg > 0.5;
        const double r = OrbitGeometry::ringRadius (juce::jmax ((double) info.elevationDeg, 0.0));
        const auto p = inView (origin, OrbitGeometry::onRing (info.azimuthDeg, r));
        g.setColour (ink.withAlpha ((juce::uint8) 0x99));
        if (raised)
        {
            juce::Path square;
            square.addRectangle (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
            g.strokePath (square, juce::PathStrokeType (1.0f));
        }
        else
            fillDot (g, p, 5.0f);

        const auto l = inView (origin, OrbitGeometry::onRing (info.azimuthDeg, r + 10.0));
        g.setColour (mute);
        g.drawText (channelLabel (i), juce::Rectangle<float> (l.x - 15.0f, l.y - 5.0f, 30.0f, 10.0f), juce::Justification::centred, false);
    }

    // 4. The running voices of the engine's mode.
    OrbitObjects objects;
    const int count = collectOrbitObjects (objects);

    // 6. One motion cycle ahead of the first moving, selected voice, strong
    // enough to be followed across the rings.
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
        g.setColour (accent.withAlpha ((juce::uint8) 0x99));
        g.strokePath (path, juce::PathStrokeType (1.3f));
        break;
    }

    // 7. Each voice with its fading echoes, oldest first; a raised voice is
    // drawn larger. The particles of the cloud are small translucent dots
    // without echoes, so that many of them read as one cloud.
    std::array<juce::Point<float>, tnmx::kNumTaps> tapPlaces {};
    std::array<float, tnmx::kNumTaps> tapSizes {};
    std::array<int, tnmx::kNumTaps> tapNumbers {};
    int numTapPlaces = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& o = objects[(size_t) i];
        double el = 0.0;
        const auto p = orbitPlacement (o, origin, viewClock, &el);
        const auto scale = (float) OrbitGeometry::heightScale (el);

        if (o.particle)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x8C));
            fillDot (g, p, (float) (3.0 + 1.5 * wl) * scale);
            continue;
        }

        const int echoes = orbitEchoCount (o.feedback);
        for (int j = echoes - 1; j >= 1; --j)
        {
            const double f = std::pow (1.0 - (double) j / (echoes + 1), 1.5);
            const double a = juce::jlimit (0.0, 0.85, f * (0.35 + 0.65 * wl) * 0.9);
            if (a < 0.02)
                continue;

            double ghostEl = 0.0;
            const auto gp = orbitPlacement (o, origin, o.moving ? viewClock - j * o.delaySeconds : viewClock, &ghostEl);
            g.setColour (accent.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0)));
            fillDot (g, gp, (float) (3.2 + 2.6 * f) * (float) OrbitGeometry::heightScale (ghostEl));
        }

        const auto d = (float) (2.0 * (3.0 + 2.0 * wl + (o.selected ? 1.2 : 0.0))) * scale;
        g.setColour (accent);
        fillDot (g, p, d);

        if (o.selected)
        {
            const float ringSize = d + 7.0f;
            g.setColour (ink);
            g.drawEllipse (p.x - 0.5f * ringSize, p.y - 0.5f * ringSize, ringSize, ringSize, 1.0f);
        }

        if (o.index >= 0 && numTapPlaces < (int) tapPlaces.size())
        {
            tapPlaces[(size_t) numTapPlaces] = p;
            tapSizes[(size_t) numTapPlaces] = o.selected ? d + 7.0f : d;   // the selected one's ring too
            tapNumbers[(size_t) numTapPlaces++] = o.index + 1;
        }
    }

    // Tap numbers, beside their dots at the size of the tap table's text.
    // Taps drawn on (nearly) one place share one label, "1·3·4", so that
    // none hides another.
    std::array<bool, tnmx::kNumTaps> labelled {};
    const auto numberFont = fonts.grotesk (11.0f, true, 0.0f);
    g.setFont (numberFont);
    g.setColour (ink);
    for (int i = 0; i < numTapPlaces; ++i)
    {
        if (labelled[(size_t) i])
            continue;

        juce::String label (tapNumbers[(size_t) i]);
        float size = tapSizes[(size_t) i];
        for (int j = i + 1; j < numTapPlaces; ++j)
        {
            if (labelled[(size_t) j] || tapPlaces[(size_t) i].getDistanceFrom (tapPlaces[(size_t) j]) > 5.0f)
                continue;
            labelled[(size_t) j] = true;
            label << juce::String::fromUTF8 ("\xc2\xb7") << tapNumbers[(size_t) j];
            size = juce::jmax (size, tapSizes[(size_t) j]);
        }

        const auto p = tapPlaces[(size_t) i];
        const float half = 0.5f * size;
        g.drawText (label, juce::Rectangle<float> (p.x + half + 1.5f, p.y - half - 10.0f, 60.0f, 13.0f), juce::Justification::centredLeft, false);
    }

    // The handle of the cloud's centre, over its particles: a ring in the
    // accent, filled while it is held, and as large as a dot at its height.
    if (count > 0 && objects[0].particle && orbitShowsCloud())
    {
        const auto p = orbitCloudHandle (origin);
        const auto d = (float) (OrbitGeometry::kHandleSize * OrbitGeometry::heightScale (orbitCloudElevation()));
        const bool held = orbitDragCloud;
        g.setColour (held ? accent : cream);
        fillDot (g, p, d);
        g.setColour (accent);
        g.drawEllipse (p.x - 0.5f * d, p.y - 0.5f * d, d, d, 1.6f);
        g.setColour (held ? cream : accent);
        fillDot (g, p, 3.0f);
        if (held)
        {
            const float ringSize = d + 7.0f;
            g.setColour (ink);
            g.drawEllipse (p.x - 0.5f * ringSize, p.y - 0.5f * ringSize, ringSize, ringSize, 1.0f);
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

//==============================================================================
// Placing taps and the particle cloud by hand. A drag moves the held thing by
// the pointer's steps (a tenth of them under Ctrl) from where it was drawn at
// the press, and reads the place it has reached back through the view's
// inverse mapping. A tap keeps its elevation (with Shift: its direction and
// distance), less the motion's offset at the current clock, so that the dot
// stays with the pointer while it moves. The cloud's centre has a direction
// and no distance, so the radius gives its elevation.

bool TavrinMorvexEditor::orbitShowsCloud() const
{
    return expanded && page == 2 && (int) state.getRawParameterValue ("mode")->load() == 2;
}

double TavrinMorvexEditor::orbitCloudElevation() const
{
    // A value that is no number (a host may send one) reads as the engine reads it.
    const double el = state.getRawParameterValue ("particleElevation")->load();
    return std::isfinite (el) ? juce::jlimit (0.0, 90.0, el) : 0.0;
}

juce::Point<float> TavrinMorvexEditor::orbitCloudHandle (juce::Point<int> origin) const
{
    const double az = state.getRawParameterValue ("particleAzimuth")->load();
    return inView (origin, OrbitGeometry::place (std::isfinite (az) ? az : 0.0, orbitCloudElevation(), 1.0));
}

bool TavrinMorvexEditor::onOrbitCloudHandle (juce::Point<int> pagePoint) const
{
    return orbitShowsCloud()
           && orbitCloudHandle (EditorGeometry::orbitViewOrigin (contentWidth)).getDistanceFrom (pagePoint.toFloat())
                  <= (float) OrbitGeometry::kHandleReach;
}

int TavrinMorvexEditor::orbitTapAt (juce::Point<int> pagePoint, juce::Point<float>* drawnAt)
{
    if (! expanded || page != 1)
        return -1;

    OrbitObjects objects;
    const int count = collectOrbitObjects (objects);
    const auto origin = EditorGeometry::orbitViewOrigin (contentWidth);
    int best = -1;
    float bestDistance = 9.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto& o = objects[(size_t) i];
        if (o.index < 0)
            continue;
        const auto p = orbitPlacement (o, origin, viewClock);
        const float d = p.getDistanceFrom (pagePoint.toFloat());
        if (d < bestDistance || (o.selected && d <= bestDistance))
        {
            bestDistance = d;
            best = o.index;
            if (drawnAt != nullptr)
                *drawnAt = p;
        }
    }
    return best;
}

bool TavrinMorvexEditor::beginOrbitDrag (juce::Point<int> pagePoint)
{
    endOrbitDrag();
    juce::Point<float> drawnAt;

    if (onOrbitCloudHandle (pagePoint))
    {
        orbitDragCloud = true;
        drawnAt = orbitCloudHandle (EditorGeometry::orbitViewOrigin (contentWidth));
    }
    else
    {
        const int tap = orbitTapAt (pagePoint, &drawnAt);
        if (tap < 0)
            return false;
        selectedTap = tap;
        orbitDragTap = tap;
    }

    orbitDragPointer = pagePoint;
    orbitDragPoint = drawnAt.toDouble();
    orbitDragRaising = false;
    return true;
}

void TavrinMorvexEditor::dragOrbit (juce::Point<int> pagePoint, const juce::ModifierKeys& mods)
{
    if (! orbitDragging())
        return;

    const int t = orbitDragTap;
    const bool fine = mods.isCtrlDown(), raising = mods.isShiftDown();
    const auto origin = EditorGeometry::orbitViewOrigin (contentWidth);
    const double phase = tnmx::spreadPhase (t);   // the held tap's motion phase in the engine
    const auto azimuthId = orbitDragCloud ? juce::String ("particleAzimuth") : juce::String (tnmx::tapParamId (t, tnmx::tapAzimuth));
    const auto elevationId = orbitDragCloud ? juce::String ("particleElevation") : juce::String (tnmx::tapParamId (t, tnmx::tapElevation));
    const auto distanceId = juce::String (orbitDragCloud ? "" : tnmx::tapParamId (t, tnmx::tapDistance));
    const auto plain = [this] (const juce::String& id)
    {
        const double v = state.getRawParameterValue (id)->load();
        return std::isfinite (v) ? v : 0.0;
    };

    // Elevation with the motion's offset now: where the held tap is drawn.
    const auto drawnElevation = [&]
    {
        return juce::jlimit (0.0, 90.0, plain (elevationId) + viewMotion.elevationOffsetDegAt (phase, viewClock));
    };

    // A Shift drag starts from the elevation in force; a plain one after it
    // from where the held thing is drawn, so that neither jumps.
    if (raising && ! orbitDragRaising)
        orbitDragElevation = plain (elevationId);
    if (! raising && orbitDragRaising)
    {
        if (orbitDragCloud)
            orbitDragPoint = orbitCloudHandle (origin).toDouble();
        else
            orbitDragPoint = inView (origin, OrbitGeometry::place (plain (azimuthId) + viewMotion.azimuthOffsetDegAt (phase, viewClock),
                                                                   drawnElevation(), plain (distanceId) / 100.0)).toDouble();
    }
    orbitDragRaising = raising;

    const auto step = (pagePoint - orbitDragPointer).toDouble() * (fine ? 0.1 : 1.0);
    orbitDragPointer = pagePoint;

    // Sets a parameter on whole units, or on its own finest steps under
    // Ctrl, opening its gesture on its first change; returns the value it
    // holds then.
    const auto setParam = [this, fine] (int slot, const juce::String& id, double plainValue)
    {
        auto* param = state.getParameter (id);
        if (param == nullptr)
            return 0.0;
        const auto& range = param->getNormalisableRange();
        const auto v = range.snapToLegalValue (fine ? (float) plainValue : (float) std::round (plainValue));
        if (orbitDragGestures[(size_t) slot] == nullptr)
        {
            orbitDragGestures[(size_t) slot] = param;
            param->beginChangeGesture();
        }
        param->setValueNotifyingHost (param->convertTo0to1 (v));
        return (double) param->convertFrom0to1 (param->getValue());
    };
    const auto number = [fine] (double v) { return juce::String (v, fine ? 1 : 0); };
    const auto degrees = juce::String::fromUTF8 ("\xc2\xb0");

    juce::String english, japanese;
    if (orbitDragCloud)
    {
        english << "Field";
        japanese << juce::String::fromUTF8 ("\xe9\x9b\xb2\xe3\x81\xae\xe4\xb8\xad\xe5\xbf\x83");
    }
    else
    {
        english << "Tap " << (t + 1);
        japanese << juce::String::fromUTF8 ("\xe3\x82\xbf\xe3\x83\x83\xe3\x83\x97 ") << (t + 1);
    }

    if (raising)
    {
        // Up raises: half a degree per pixel.
        orbitDragElevation = juce::jlimit (0.0, 90.0, orbitDragElevation - 0.5 * step.y);
    }
    else
    {
        orbitDragPoint += step;
        const auto at = orbitDragCloud ? OrbitGeometry::unplaceDirection (orbitDragPoint - origin.toDouble())
                                       : OrbitGeometry::unplace (orbitDragPoint - origin.toDouble(), OrbitGeometry::heightScale (drawnElevation()));
        const double az = setParam (0, azimuthId, tnmx::wrap180 (at.azimuthDeg - (orbitDragCloud ? 0.0 : viewMotion.azimuthOffsetDegAt (phase, viewClock))));
        english << "  azimuth " << number (az) << degrees;
        japanese << juce::String::fromUTF8 ("  \xe6\x96\xb9\xe4\xbd\x8d\xe8\xa7\x92 ") << number (az) << degrees;

        if (orbitDragCloud)
        {
            orbitDragElevation = at.elevationDeg;
        }
        else
        {
            const double distance = setParam (1, distanceId, 100.0 * at.distance);
            english << "  distance " << number (distance) << " %";
            japanese << juce::String::fromUTF8 ("  \xe8\xb7\x9d\xe9\x9b\xa2 ") << number (distance) << " %";
        }
    }

    if (raising || orbitDragCloud)
    {
        const double el = setParam (2, elevationId, orbitDragElevation);
        english << "  elevation " << number (el) << degrees;
        japanese << juce::String::fromUTF8 ("  \xe4\xbb\xb0\xe8\xa7\x92 ") << number (el) << degrees;
    }

    showNotice (english, japanese);
    repaint();
}

void TavrinMorvexEditor::endOrbitDrag()
{
    for (auto& param : orbitDragGestures)
    {
        if (param != nullptr)
            param->endChangeGesture();
        param = nullptr;
    }
    orbitDragTap = -1;
    if (orbitDragCloud)
    {
        orbitDragCloud = false;
        repaint();   // the handle lets go
    }
}

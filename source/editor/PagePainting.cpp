#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "engine/DelayTime.h"
#include "ui/Caption.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Everything on the page that is not a widget: the rules, the overview of
// the page (channel table, tap cells, particle captions), the status lines,
// the footer and the level meters. Every text is composed
// here at paint time from the parameters and the view cache.

namespace
{
using R = juce::Rectangle<float>;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const char* const kSeparator = "  \xc2\xb7  ";   // two spaces, a middle dot, two spaces

/** A delay time as the page prints it: one decimal below 100 ms, none above. */
juce::String msText (double ms)
{
    return (ms < 100.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

/** The division's choice label; an index outside the list reads as 1/4. */
juce::String divisionName (int division)
{
    static const auto names = tnmx::divisionChoices();
    return division >= 0 && division < names.size() ? names[division] : juce::String ("1/4");
}

const char* timingName (int timing)
{
    return timing == 1 ? "Dotted" : (timing == 2 ? "Triplet" : "Straight");
}

juce::String percentText (double fraction)
{
    return juce::String (juce::roundToInt (fraction * 100.0)) + " %";
}

void drawText (juce::Graphics& g, const juce::String& text, R area, juce::Colour colour, const juce::Font& font,
               juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

void caption (juce::Graphics& g, const juce::String& text, R area, juce::Colour colour, float height)
{
    tnui::drawCaption (g, text, area, juce::Justification::centredLeft, colour, height);
}

R rect (juce::Rectangle<int> r)
{
    return r.toFloat();
}
} // namespace

//==============================================================================
juce::String TavrinMorvexEditor::timeText (double ms)
{
    return msText (ms);
}

tnmx::EngineParameters TavrinMorvexEditor::viewParameters() const
{
    // The snapshot the engine takes, with the tempo the host last gave it and
    // link-all applied, so that the times shown are the times it plays.
    auto params = processor.readParameters();
    params.hostBpm = viewHostBpm;
    if (params.linkAll)
        tnmx::applyLinkAll (params);
    return params;
}

juce::String TavrinMorvexEditor::channelLabel (int index) const
{
    if (index >= 0 && index < viewBus.numChannels)
        if (const char* label = viewBus.label[(size_t) index]; label != nullptr && *label != 0)
            return label;

    // A channel whose host type names no loudspeaker (or one the bus no longer has).
    return juce::String (index + 1);
}

juce::String TavrinMorvexEditor::layoutLabel() const
{
    // The standard name when the bus carries exactly the rows of its layout;
    // any other set (quadraphonic, discrete channels...) is "custom": the
    // footer counts its channels.
    const auto layout = (tnmx::Layout) viewLayout;
    bool standard = viewBus.numChannels == tnmx::channelCount (layout);
    for (int c = 0; standard && c < viewBus.numChannels; ++c)
        standard = viewBus.label[(size_t) c] != nullptr
                   && std::strcmp (viewBus.label[(size_t) c], tnmx::channelName (layout, c)) == 0;

    return standard ? juce::String (tnmx::layoutName (layout)) : juce::String ("custom");
}

const tnmx::ParticleField& TavrinMorvexEditor::viewParticleField (const tnmx::EngineParameters& params)
{
    auto particles = params.particles;
    particles.feedback = juce::jlimit (0.0, 0.95, particles.feedback);
    particles.timeDiv = juce::jlimit (0.0, 1.0, particles.timeDiv);
    particles.distance = juce::jlimit (0.0, 1.0, particles.distance);
    viewParticles.ensureBuilt (particles);   // rebuilds only when a particle parameter changed
    return viewParticles;
}

//==============================================================================
void TavrinMorvexEditor::paintPage (juce::Graphics& g)
{
    using namespace EditorGeometry;

    // Everything the engine derives from the parameters is taken from the
    // parameters here, with the engine's own functions: it shows the same
    // whether or not audio is running.
    const auto params = viewParameters();
    const int particleCount = viewParticleField (params).getCount();
    const bool kill = params.kill, wallSnap = params.wallSnap;
    const auto& fonts = tnui::Fonts::get();
    const auto accent = lookAndFeel.accent;
    const auto ink = tnui::Colours::ink, mute = tnui::Colours::mute, hair = tnui::Colours::hair,
               cream = tnui::Colours::cream;

    const float x0 = (float) kWorkX;
    const float cw = (float) juce::jmax (contentWidth - 288, 0);
    const int rows = juce::jmin (viewChannelCount, kNumChannelRows);
    const bool synced = params.tempoSync;
    const int sc = juce::jlimit (0, tnmx::kNumChannels - 1, selectedChannel);
    const int st = juce::jlimit (0, tnmx::kNumTaps - 1, selectedTap);

    // 1. Top rule.
    g.setColour (ink);
    g.fillRect (R (x0, 60.0f, cw, 1.5f));

    // 2. Selection summary.
    {
        juce::String text;
        if (page == 0)
        {
            const auto& ch = params.channels[(size_t) sc];
            text << channelLabel (sc) << "  " << (synced ? divisionName (ch.division) + "  " : juce::String())
                 << msText (tnmx::channelDelayTimeMs (params, sc));
        }
        else if (page == 1)
        {
            const auto& tap = params.taps[(size_t) st];
            text << "TAP " << (st + 1) << "  " << (synced ? divisionName (tap.division) + "  " : juce::String())
                 << msText (tnmx::tapDelayTimeMs (params, st));
        }
        else
        {
            text << particleCount << " particles  " << msText (params.particles.time);
        }

        if (synced)
            text << "   @ " << juce::String (tnmx::effectiveTempo (tnmx::tempoInUse (params)), 1) << " BPM";

        tnui::drawCaption (g, text, summaryArea (contentWidth, expanded),
                           expanded ? juce::Justification::centredLeft : juce::Justification::centredRight, mute, 11.0f);
    }

    // 3. Wall-snap line: the time sound needs to reach the wall and come back.
    if (wallSnap)
    {
        const auto text = utf8 ("WALL SNAP \xc2\xb7 ") + juce::String (params.roomSize, 1) + utf8 (" m  \xc2\xb7 ")
                          + juce::String (tnmx::wallSnappedTimeMs (params.roomSize, 0.0, 0.0), 1) + " ms";
        tnui::drawCaption (g, text, wallSnapLineArea (contentWidth, expanded),
                           expanded ? juce::Justification::centredLeft : juce::Justification::centredRight, accent, 10.5f);
    }

    // 4. Page body (the orbit view, step 5, is drawn inside it in detail mode,
    // unless the echogram, a component of its own, stands in its place).
    const auto orbitArea = orbitViewArea (contentWidth);
    const auto paintOrbit = [&] { if (! echoesShown) paintOrbitView (g, orbitArea); };

    if (page == 0 && expanded)
    {
        const std::pair<const char*, float> heads[] = { { "channel", 266.0f }, { "time", 358.0f }, { "gain", 458.0f },
                                                        { "feedback", 548.0f } };
        for (const auto& [name, x] : heads)
            caption (g, name, R (x, 152.0f, 70.0f, 14.0f), mute, 11.5f);
        caption (g, "tempo", R (642.0f, 152.0f, 100.0f, 14.0f), mute, 11.5f);

        const auto medium = fonts.grotesk (12.0f, false, 0.0f);
        const auto bold = fonts.grotesk (12.0f, true, 0.0f);

        for (int i = 0; i < rows; ++i)
        {
            const auto row = rect (channelRow (i, true));
            const float x = row.getX(), y = row.getY(), h = row.getHeight();
            const auto& ch = params.channels[(size_t) i];

            if (i == selectedChannel)
            {
                g.setColour (accent.withAlpha ((juce::uint8) 0x24));
                g.fillRect (row);
            }
            g.setColour (hair);
            g.fillRect (R (x, y + 23.0f, 540.0f, 1.0f));

            drawText (g, channelLabel (i), R (x + 4.0f, y, 536.0f, h), ink, i == selectedChannel ? bold : medium);
            drawText (g, ch.active ? msText (tnmx::channelDelayTimeMs (params, i)) : juce::String ("-"), R (x + 96.0f, y, 90.0f, h), ink, medium);
            drawText (g, ch.gain <= -99.0 ? juce::String ("-inf") : juce::String (ch.gain, 1) + " dB", R (x + 196.0f, y, 84.0f, h), ink, medium);
            drawText (g, percentText (ch.feedback), R (x + 286.0f, y, 86.0f, h), ink, medium);
            drawText (g, divisionName (ch.division) + " " + timingName (ch.timing), R (x + 380.0f, y, 130.0f, h), ink, medium);
        }

        caption (g, "selected channel  " + channelLabel (sc), R (828.0f, 403.0f, 300.0f, 14.0f), ink, 11.0f);
        caption (g, "division", R (828.0f, 533.0f, 70.0f, 14.0f), mute, 11.5f);
        caption (g, "feel", R (828.0f, 567.0f, 70.0f, 14.0f), mute, 11.5f);
        paintOrbit();
    }
    else if (page == 0)
    {
        caption (g, layoutLabel() + " channel set", channelCaptionArea(), mute, 11.5f);

        const auto label = fonts.grotesk (12.0f, false, 0.0f);
        const auto value = fonts.grotesk (11.0f, false, 0.0f);

        for (int i = 0; i < rows; ++i)
        {
            const auto row = rect (channelRow (i, false));
            const float x = row.getX(), y = row.getY(), h = row.getHeight();
            const auto& ch = params.channels[(size_t) i];

            g.setColour (hair);
            g.fillRect (R (x, y + 22.0f, row.getWidth(), 1.0f));
            drawText (g, channelLabel (i), R (x + 4.0f, y, 52.0f, h), ink, label);
            drawText (g, msText (tnmx::channelDelayTimeMs (params, i)), R (x + 60.0f, y, 80.0f, h), ink, value);
            drawText (g, ch.active ? percentText (ch.feedback) : juce::String ("OFF"), R (x + 150.0f, y, 70.0f, h), ink, value);
        }
    }
    else if (page == 1)
    {
        const auto number = fonts.grotesk (13.0f, true, 0.0f);
        const auto delay = fonts.grotesk (expanded ? 11.5f : 10.5f, false, 0.0f);
        const auto position = fonts.grotesk (11.0f, false, 0.0f);
        const float o = expanded ? 32.0f : 26.0f;

        for (int k = 0; k < kNumTapCells; ++k)
        {
            const auto cell = rect (tapCell (k, expanded));
            const float x = cell.getX(), y = cell.getY(), w = cell.getWidth();
            const auto& tap = params.taps[(size_t) k];
            const bool on = tap.on, sel = k == selectedTap;

            g.setColour (sel ? accent : cream);
            g.fillRect (cell);
            if (on && ! sel)
            {
                g.setColour (accent.withAlpha ((juce::uint8) 0x29));
                g.fillRect (cell);
            }
            g.setColour (sel ? accent : ink);
            g.drawRect (cell, sel ? 1.8f : 1.0f);

            const auto text = sel ? cream : (on ? ink : mute);
            drawText (g, juce::String (k + 1), R (x + 6.0f, y + 3.0f, w - 6.0f, 18.0f), text, number);
            drawText (g, on ? msText (tnmx::tapDelayTimeMs (params, k)) : juce::String ("off"), R (x + o, y + 3.0f, w - o, 17.0f), text, delay);

            if (expanded)
                drawText (g, juce::String (juce::roundToInt (tap.azimuth)) + utf8 ("\xc2\xb0 / ")
                                 + juce::String (juce::roundToInt (tap.elevation)) + utf8 ("\xc2\xb0"),
                          R (x + 6.0f, y + 26.0f, w - 6.0f, 14.0f), text, position);
        }

        if (expanded)
        {
            paintOrbit();
            caption (g, "selected tap  " + juce::String (st + 1), R (x0, 395.0f, 300.0f, 16.0f), ink, 11.0f);
            caption (g, "routing", R (262.0f, 533.0f, 200.0f, 14.0f), mute, 11.5f);
            caption (g, "division", R (498.0f, 533.0f, 200.0f, 14.0f), mute, 11.5f);
            caption (g, "feel", R (714.0f, 533.0f, 200.0f, 14.0f), mute, 11.5f);
        }
    }
    else
    {
        // The captions label the pattern and distribution rows, which only
        // detail mode shows (in compact mode they would sit on the knobs' names).
        if (expanded)
        {
            caption (g, "pattern", R (262.0f, 404.0f, 200.0f, 12.0f), mute, 11.5f);
            caption (g, "distribution", R (538.0f, 404.0f, 200.0f, 12.0f), mute, 11.5f);
            paintOrbit();
        }

        // In compact mode the line shares its height with the maker mark:
        // it ends short of it, inside the page.
        const auto area = expanded ? R (762.0f, 424.0f, 320.0f, 16.0f)
                                   : R ((float) contentWidth - 360.0f, 424.0f, 240.0f, 16.0f);
        caption (g, juce::String (particleCount) + " particles  " + utf8 ("\xc2\xb7  ") + msText (params.particles.time),
                 area, mute, 11.0f);
    }

    // 6. Lower rule.
    g.setColour (hair);
    g.fillRect (R (x0, expanded ? 590.0f : 306.0f, cw, 1.0f));

    // 7. Wet line: always in detail mode, in compact mode only while the wet signal is killed.
    if (expanded || kill)
    {
        const auto text = kill ? utf8 ("WET KILL \xc2\xb7 the delay layer is muted, the dry signal is kept")
                               : utf8 ("WET \xc2\xb7 ") + juce::String (juce::roundToInt (juce::jlimit (0.0, 100.0, params.dryWet))) + " %";
        caption (g, text, wetLineArea (expanded), kill ? accent : mute, 10.5f);
    }

    // 8. Capacity line, under the motion row (the meters have its place by the wet line).
    if (expanded)
        tnui::drawCaption (g, utf8 ("16 taps") + utf8 (kSeparator) + "100 particles" + utf8 (kSeparator) + juce::String (viewChannelCount)
                                  + " channels",
                           capacityLineArea(), juce::Justification::centredRight, mute, 10.5f);

    // 9. Footer, the headphones badge and the maker mark. The badge is lit
    // as the toggle is: the output is binaural, not loudspeaker feeds.
    caption (g, layoutLabel() + utf8 (kSeparator) + juce::String (viewSampleRate / 1000.0f, 1) + " kHz" + utf8 (kSeparator)
                    + juce::String (viewChannelCount) + " ch",
             footerLineArea (contentWidth, contentHeight, viewHeadphones), mute, 11.0f);
    if (viewHeadphones)
    {
        const auto badge = footerBadgeArea (contentHeight);
        g.setColour (accent);
        g.fillRect (badge);
        tnui::drawCaption (g, "HEADPHONES", badge, juce::Justification::centred, lookAndFeel.accentText, 10.5f);
    }
    drawText (g, "TAVRIN", R ((float) contentWidth - 110.0f, (float) contentHeight - 58.0f, 84.0f, 16.0f), ink,
              fonts.grotesk (12.0f, true, 0.11f), juce::Justification::centredRight);

    paintMeters (g);
}

//==============================================================================
TavrinMorvexEditor::PageKey TavrinMorvexEditor::pageKey() const
{
    PageKey key {};
    std::size_t n = 0;
    const auto put = [&key, &n] (double v)
    {
        jassert (n < key.size());
        if (n < key.size())
            key[n++] = v;
    };

    put (expanded);
    put (echoesShown);
    put (page);
    put (selectedChannel);
    put (selectedTap);
    put (contentWidth);
    put (contentHeight);
    put (viewChannelCount);
    put (viewLayout);
    put (viewSampleRate);
    put (viewHeadphones);

    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        // The labels are static strings: their addresses tell them apart.
        put (c < viewBus.numChannels ? (double) reinterpret_cast<std::uintptr_t> (viewBus.label[(size_t) c]) : -1.0);
    }

    const auto params = viewParameters();
    put (params.mode);
    put (params.kill);
    put (params.dryWet);
    put (params.wallSnap);
    put (params.roomSize);
    put (params.particles.count);
    put (params.tempoSync);
    put (tnmx::effectiveTempo (tnmx::tempoInUse (params)));
    put (params.particles.time);

    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        const auto& ch = params.channels[(size_t) c];
        put (tnmx::channelDelayTimeMs (params, c));
        put (ch.gain);
        put (ch.feedback);
        put (ch.division);
        put (ch.timing);
        put (ch.active);
    }

    for (int t = 0; t < tnmx::kNumTaps; ++t)
    {
        const auto& tap = params.taps[(size_t) t];
        put (tap.on);
        put (tap.division);
        put (tap.azimuth);
        put (tap.elevation);
        put (tnmx::tapDelayTimeMs (params, t));
    }

    return key;
}

void TavrinMorvexEditor::repaintWhatChanged()
{
    lastFrameRepaint.clear();

    const auto key = pageKey();
    if (! pageKeyKnown || key != lastPageKey)
    {
        lastPageKey = key;
        pageKeyKnown = true;
        lastFrameRepaint.add (getLocalBounds());
        repaint();
        return;
    }

    // What of the page the viewport shows, in the editor's coordinates.
    auto& pageComponent = scrollHost.scrollPage;
    auto& viewport = scrollHost.viewport;
    const auto shown = getLocalArea (&viewport, juce::Rectangle<int> (viewport.getViewWidth(), viewport.getViewHeight()));
    const auto redraw = [&] (juce::Rectangle<int> area)
    {
        pageComponent.repaint (area);
        lastFrameRepaint.add (getLocalArea (&pageComponent, area).getIntersection (shown));
    };
    // In the echogram's place, only when its echoes changed.
    if (expanded && ! echoesShown)
        redraw (EditorGeometry::orbitViewArea (contentWidth));
    if (expanded && echoesShown && echogramChanged)
        redraw (EditorGeometry::echogramArea (contentWidth));
    redraw (EditorGeometry::meterArea (contentWidth, contentHeight, expanded));
}

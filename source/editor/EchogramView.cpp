/*
 * Works out an echogram from the plug-in's current setting, draws it and puts into words what lies
 * under the pointer. The editor's half gathers a setting with a key made of numbers; the view
 * compares that key with the one it shows and, when enough time has passed, predicts the echoes
 * anew. One working fills both the prediction, which the pointer's texts are read from, and the
 * picture, which is painted, so the two belong together. Hover texts go back to the editor through
 * a callback, which passes them to the hint bar.
 */
#include "editor/EchogramView.h"

#include "ui/Colours.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** A time as the page prints it: one decimal below 100 ms, none above. */
juce::String msText (double ms)
{
    // The limit is tested before rounding: 12.34 gives "12.3 ms" and 250.4 gives "250 ms", while
    // 99.96 still prints its decimal, as "100.0 ms".
    return (ms < 100.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

/** A level with one decimal and a true minus sign. */
juce::String dbText (double db)
{
    const auto text = juce::String (std::abs (db), 1) + " dB";
    // Levels just below zero, such as -0.04, print as "0.0 dB"; without the margin they would show
    // a minus sign before a zero.
    return db < -0.05 ? utf8 ("\xe2\x88\x92") + text : text;
}

const char* const kDot = " \xc2\xb7 ";
} // namespace

//==============================================================================
EchogramView::EchogramView()
{
    setOpaque (true);
    setInterceptsMouseClicks (true, false);
}

// Made afresh from the present bounds and row count, so that painting, echo places and pointer
// lookups agree after a resize or a change of channels.
tnui::EchogramLayout EchogramView::getLayout() const
{
    return tnui::EchogramLayout::fitted (getLocalBounds(), picture.rowNames.size());
}

// Returns true only when the picture was worked out again. A new setting that comes too soon is
// turned away without being remembered, so the caller must offer it again later, or the view keeps
// showing the old one.
bool EchogramView::show (const Setting& setting, double nowMs)
{
    if (setting.key == shownKey)
        return false;
    if (nowMs - workedAtMs < (setting.moving ? kMovingMs : kSettleMs))
        return false;

    work (setting, nowMs);
    return true;
}

void EchogramView::work (const Setting& setting, double nowMs)
{
    shownKey = setting.key;
    workedAtMs = nowMs;
    ++workings;

    // The cloud gets a smaller share of work while the voices move, as the picture is then
    // replaced again and again.
    prediction = tnmx::predictEchoes (setting.params, setting.bus, setting.sampleRate, &setting.places,
                                      setting.moving ? kMovingCloudWork : tnmx::kFullCloudWork);

    picture = {};
    picture.rowNames = setting.rowNames;
    double lastMs = 0.0;
    int numEchoes = 0;
    // sources[i] belongs to echoes[i]. The cloud's echoes count in the title and in the length but
    // are left out of picture.echoes, so an index into that list does not fit the prediction's
    // lists.
    for (std::size_t i = 0; i < prediction.echoes.size(); ++i)
    {
        lastMs = std::max (lastMs, prediction.echoes[i].timeMs);
        ++numEchoes;
        // A cloud's echoes are drawn as its spread.
        if (prediction.sources[i].kind != tnmx::EchoSource::particles)
            picture.echoes.push_back (prediction.echoes[i]);
    }
    picture.spreads = prediction.spreads;
    for (const auto& s : picture.spreads)
        lastMs = std::max (lastMs, s.endMs);
    // Leaves 5% free after the last echo or spread: 400 ms gives an axis of 420 ms. The minimum of
    // 10 ms keeps the length above zero when there are no echoes.
    picture.lengthMs = std::max (10.0, lastMs * 1.05);

    picture.title << numEchoes << (numEchoes == 1 ? " echo" : " echoes") << " above " << utf8 ("\xe2\x88\x92") << juce::String ((int) -tnmx::kEchoFloorDb) << " dB";
    if (numEchoes > 0)
        picture.title << utf8 (kDot) << "last at " << msText (lastMs);
    // The cloud's passes left out of the working that reach the floor are drawn as estimates.
    std::vector<int> estimatedPasses;
    // One pass can have spreads on several channels, so passes are counted by their number:
    // estimated spreads of pass 3 on two channels and of pass 4 on one give "2 passes estimated".
    for (const auto& spread : picture.spreads)
        if (spread.estimated && std::find (estimatedPasses.begin(), estimatedPasses.end(), spread.pass) == estimatedPasses.end())
            estimatedPasses.push_back (spread.pass);
    const int estimated = (int) estimatedPasses.size();
    if (estimated > 0)
        picture.title << utf8 (kDot) << estimated << (estimated == 1 ? " pass" : " passes") << " estimated";
}

//==============================================================================
juce::Point<int> EchogramView::placeOfEcho (int i) const
{
    // The index is one into prediction.echoes, cloud echoes included, and is not checked here.
    const auto l = getLayout();
    const auto& e = prediction.echoes[(std::size_t) i];
    return { juce::roundToInt (l.xOf (e.timeMs, picture.lengthMs)), l.row (e.channel).getCentreY() };
}

// Looks for a single echo first and for a band of the cloud only when none is near, so a stem
// drawn over a band can still be named. When it returns false, both strings are left as they were
// passed in.
bool EchogramView::describeAt (juce::Point<int> point, juce::String& english, juce::String& japanese) const
{
    const auto l = getLayout();
    const int row = l.rowAt (point.y);
    if (row < 0 || point.x < l.plot.getX() - 3 || point.x > l.plot.getRight() + 3)
        return false;
    const auto speaker = picture.rowNames[row];

    // The nearest stem within a few pixels (the louder of two as near).
    int best = -1;
    // Distances are whole pixels, because the stem's place is rounded, so starting at 4 with a
    // strict comparison accepts up to 3 pixels.
    float bestDistance = 4.0f;
    for (int i = 0; i < (int) prediction.echoes.size(); ++i)
    {
        const auto& e = prediction.echoes[(std::size_t) i];
        if (e.channel != row || prediction.sources[(std::size_t) i].kind == tnmx::EchoSource::particles)
            continue;
        const float d = std::abs (std::round (l.xOf (e.timeMs, picture.lengthMs)) - (float) point.x);
        // A tie counts only once an echo has been chosen; otherwise a stem exactly 4 pixels away
        // would match the starting value.
        if (d < bestDistance || (best >= 0 && d == bestDistance && e.levelDb > prediction.echoes[(std::size_t) best].levelDb))
        {
            bestDistance = d;
            best = i;
        }
    }

    if (best >= 0)
    {
        const auto& e = prediction.echoes[(std::size_t) best];
        const auto& s = prediction.sources[(std::size_t) best];
        const bool tap = s.kind == tnmx::EchoSource::tap;
        const auto tail = utf8 (kDot) + msText (e.timeMs) + utf8 (kDot) + dbText (e.levelDb) + utf8 (kDot) + speaker;
        // Indices count from 0 and the text from 1: a tap with index 2 at 250 ms and -6 dB reads
        // "tap 3 · 250 ms · −6.0 dB", then the row's name.
        english = (tap ? "tap " : "channel ") + juce::String (s.index + 1) + tail;
        japanese = utf8 (tap ? "\xe3\x82\xbf\xe3\x83\x83\xe3\x83\x97 " : "\xe3\x83\x81\xe3\x83\xa3\xe3\x83\xb3\xe3\x83\x8d\xe3\x83\xab ")
                   + juce::String (s.index + 1) + tail;
        return true;
    }

    // A band of the cloud: the earliest pass under the pointer.
    for (const auto& s : picture.spreads)
    {
        if (s.channel != row)
            continue;
        // Widens the band by a few pixels, so that even a spread that starts and ends at the same
        // time can be hit.
        const float x0 = std::round (l.xOf (s.startMs, picture.lengthMs)) - 2.0f;
        const float x1 = std::round (l.xOf (s.endMs, picture.lengthMs)) + 3.0f;
        if ((float) point.x < x0 || (float) point.x > x1)
            continue;

        // Cuts the unit from the first time so that it stands once: 120 and 340 give "120–340 ms".
        const auto span = msText (s.startMs).upToFirstOccurrenceOf (" ", false, false) + utf8 ("\xe2\x80\x93") + msText (s.endMs);
        const auto tail = utf8 (kDot) + span + utf8 (kDot) + dbText (s.loudestDb) + utf8 (kDot) + speaker;
        english = "particles";
        japanese = utf8 ("\xe3\x83\x91\xe3\x83\xbc\xe3\x83\x86\xe3\x82\xa3\xe3\x82\xaf\xe3\x83\xab");
        if (s.pass > 1)
        {
            english << ", pass " << s.pass;
            japanese << utf8 ("\xef\xbc\x88") << s.pass << utf8 (" \xe5\x9b\x9e\xef\xbc\x89");   // (N times)
        }
        if (s.estimated)
        {
            english << " (estimated)";
            japanese << utf8 ("\xef\xbc\x88\xe5\xa4\xa7\xe3\x81\xbe\xe3\x81\x8b\xe3\x81\xaa\xe5\x80\xa4\xef\xbc\x89");   // (a rough value)
        }
        english << tail;
        japanese << tail;
        return true;
    }
    return false;
}

//==============================================================================
void EchogramView::paint (juce::Graphics& g)
{
    g.fillAll (tnui::Colours::cream);
    tnui::paintEchogram (g, getLayout(), picture);
}

void EchogramView::mouseMove (const juce::MouseEvent& e)
{
    juce::String english, japanese;
    describeAt (e.getPosition(), english, japanese);
    // Calls back only when the text changes, not on every pixel. Away from any echo both strings
    // stay empty, and that change is reported too, which lets the editor bring its general hint
    // back.
    if (english == hovered)
        return;
    hovered = english;
    if (onHover)
        onHover (english, japanese);
}

void EchogramView::mouseExit (const juce::MouseEvent&)
{
    // Nothing is reported if no echo was named, as the listener has then already been given empty
    // texts or none at all.
    if (hovered.isNotEmpty() && onHover)
        onHover ({}, {});
    hovered.clear();
}

//==============================================================================
// The editor's side: the switch, the echogram's place and the setting it shows.

#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"

// Both components are added hidden; placeEchogramView decides when they show. The starting choice
// comes from the processor, which showEchoes keeps informed.
void TavrinMorvexEditor::buildEchogramView()
{
    addChildComponent (viewSwitch);
    addChildComponent (echogramView);
    attachHint (viewSwitch, "act:echoes");
    attachHint (echogramView, "act:echoes");
    echoesShown = processor.isUiEchoes();
    viewSwitch.showChoice (echoesShown ? 1.0f : 0.0f);

    // The hint bar names the echo under the pointer, and explains the view
    // again once the pointer leaves it.
    echogramView.onHover = [this] (const juce::String& english, const juce::String& japanese)
    {
        if (english.isEmpty())
            showHint ("act:echoes");
        else
            showNotice (english, japanese);
    };
}

// echoesShown must be set before placeEchogramView is called, which reads it to decide whether the
// echogram is visible.
void TavrinMorvexEditor::showEchoes (bool shouldShowEchoes)
{
    echoesShown = shouldShowEchoes;
    processor.setUiEchoes (shouldShowEchoes);
    viewSwitch.showChoice (echoesShown ? 1.0f : 0.0f);
    placeEchogramView();
    repaint();
}

void TavrinMorvexEditor::placeEchogramView()
{
    viewSwitch.setBounds (EditorGeometry::viewSwitchArea (contentWidth));
    viewSwitch.setVisible (expanded);
    echogramView.setBounds (EditorGeometry::echogramArea (contentWidth));
    const bool show = expanded && echoesShown;
    // Acts only when the visibility changes, so a mere resize works nothing out here. The view is
    // made visible before the refresh, since refreshEchogram passes over a hidden one.
    if (show != echogramView.isVisible())
    {
        echogramView.setVisible (show);
        refreshEchogram();
        echogramView.repaint();
    }
}

// While the view is hidden the setting is not even gathered, and echogramChanged becomes false.
void TavrinMorvexEditor::refreshEchogram()
{
    echogramChanged = echogramView.isVisible() && echogramView.show (echogramSetting(), echogramClockMs());
}

// The key must hold whatever can alter the picture, as show compares nothing else: a value missing
// from it would leave an old picture standing.
EchogramView::Setting TavrinMorvexEditor::echogramSetting() const
{
    EchogramView::Setting s;
    s.params = viewParameters();
    s.bus = viewBus;
    s.sampleRate = viewSampleRate > 0.0f ? (double) viewSampleRate : 48000.0;
    for (int c = 0; c < viewBus.numChannels; ++c)
        s.rowNames.add (channelLabel (c));

    // The voices stand where the orbit view draws them now; the engine's own
    // motion moves them, so the places are those it pans to.
    s.moving = (s.params.mode == 1 || s.params.mode == 2) && s.params.motionType >= tnmx::Motion::RotateCW
               && s.params.motionType <= tnmx::Motion::Float;
    tnmx::ParticleField cloud;
    cloud.rebuild (s.params.particles);
    // Without motion the time is held at 0, so the places follow from the parameters alone and
    // need no part in the key.
    s.places = tnmx::voicePlacesAt (s.params, cloud, s.moving ? viewClock : 0.0);

    for (auto* parameter : processor.getParameters())
        s.key.push_back (parameter->getValue());
    s.key.push_back (viewHostBpm);
    s.key.push_back (s.sampleRate);
    s.key.push_back ((double) viewBus.layout);
    // A label enters the key by its address, not its text, which is enough to tell a different
    // label pointer from the last one.
    for (int c = 0; c < viewBus.numChannels; ++c)
        s.key.push_back ((double) reinterpret_cast<std::uintptr_t> (viewBus.label[(size_t) c]));
    // Places that move give a new key each time they differ, and so a new picture, though no more
    // often than show's interval for moving settings allows.
    if (s.moving)
    {
        s.key.insert (s.key.end(), s.places.tapAzimuthDeg.begin(), s.places.tapAzimuthDeg.end());
        s.key.insert (s.key.end(), s.places.tapElevationDeg.begin(), s.places.tapElevationDeg.end());
        s.key.insert (s.key.end(), s.places.particleAzimuthDeg.begin(), s.places.particleAzimuthDeg.end());
        s.key.insert (s.key.end(), s.places.particleElevationDeg.begin(), s.places.particleElevationDeg.end());
    }
    return s;
}

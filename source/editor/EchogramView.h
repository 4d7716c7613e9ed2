#pragma once

#include "engine/EchoPrediction.h"
#include "ui/Echogram.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The echogram of detail mode, in the orbit view's place while the view
    switch says ECHOES: the echoes of the current settings on each
    loudspeaker of the bus (a particle cloud as its spread, pass by pass),
    worked out from the parameters by tnmx::predictEchoes and drawn by
    tnui::paintEchogram. The editor hands it the setting every frame; it works
    the echoes out again only when the setting changed, and no more often
    than every kSettleMs (kMovingMs while voices move, when it also spends
    less on the cloud). Hovering an echo names it through `onHover`.
    Message thread. */
class EchogramView : public juce::Component
{
public:
    EchogramView();

    /** What the view shows, as the editor reads it. */
    struct Setting
    {
        tnmx::EngineParameters params;
        tnmx::BusChannels bus;
        juce::StringArray rowNames;    ///< the bus's loudspeakers, in engine order
        double sampleRate = 48000.0;
        tnmx::VoicePlaces places;      ///< where the taps and particles stand now
        bool moving = false;           ///< whether the motion moves them
        std::vector<double> key;       ///< everything above that can change, as numbers
    };

    /** Takes the setting of this frame at `nowMs` (a millisecond clock). Works
        the echoes out again when the key differs from the one shown and the
        last working is old enough (a later frame takes the change up
        otherwise). Returns whether the picture changed (the owner repaints). */
    bool show (const Setting& setting, double nowMs);

    static constexpr double kSettleMs = 100.0;
    static constexpr double kMovingMs = 250.0;
    /** What the cloud may cost while voices move (see predictEchoes). */
    static constexpr double kMovingCloudWork = 5.0e6;

    const tnmx::EchoPrediction& getPrediction() const noexcept { return prediction; }
    const tnui::EchogramPicture& getPicture() const noexcept { return picture; }
    tnui::EchogramLayout getLayout() const;
    /** How many times the echoes were worked out. */
    int getWorkings() const noexcept { return workings; }

    /** The name of the echo (or the cloud's band) under `point`, in local
        coordinates ("tap 3 · 750 ms · −9.5 dB · Rss"), in English and
        Japanese; false where there is none. */
    bool describeAt (juce::Point<int> point, juce::String& english, juce::String& japanese) const;

    /** The view's place of echo `i` of the prediction (its stem's middle), in
        local coordinates. */
    juce::Point<int> placeOfEcho (int i) const;

    /** Told the hovered echo's name, or empty texts when the pointer leaves
        every echo. */
    std::function<void (const juce::String& english, const juce::String& japanese)> onHover;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void work (const Setting& setting, double nowMs);

    tnmx::EchoPrediction prediction;
    tnui::EchogramPicture picture;
    std::vector<double> shownKey;
    double workedAtMs = -1.0e9;
    int workings = 0;
    juce::String hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchogramView)
};

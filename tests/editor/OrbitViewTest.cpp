// The orbit view from a recording: which dots, ghosts, paths and loudspeakers
// it draws, where, and what its summary line says. Positions are checked
// against the placement rule computed here from the motion and particle
// functions, at a fixed animation clock, and read back through the view's
// own inverse mapping.

#include "editor/OrbitGeometry.h"
#include "editor/PaintRig.h"

#include "engine/Angles.h"
#include "engine/EchoPrediction.h"
#include "engine/Motion.h"
#include "engine/ParameterIds.h"
#include "engine/ParticleField.h"

#include <map>

namespace tnmx_test
{
namespace
{

using tnmx::channelParamId;
using tnmx::tapParamId;

constexpr double kRing = 84.0;

class OrbitView : public PaintRig
{
protected:
    void SetUp() override
    {
        PaintRig::SetUp();
        for (int t = 0; t < tnmx::kNumTaps; ++t)
            rig.set (tapParamId (t, tnmx::tapOn), 0.0f);
        rig.set ("motionType", 0.0f);
    }

    juce::Point<double> centre() const
    {
        const auto o = EditorGeometry::orbitViewOrigin (editor->contentWidth);
        return { o.x + 179.0, o.y + 123.0 };
    }

    /** The placement rule: the ground projection of a source on the upper
        hemisphere, its distance from the listener 58..100 % of the ring. */
    juce::Point<double> placed (double azimuthDeg, double elevationDeg, double distance) const
    {
        const double az = tnmx::degreesToRadians (tnmx::wrap180 (azimuthDeg));
        const double el = tnmx::degreesToRadians (juce::jlimit (0.0, 90.0, elevationDeg));
        const double r = kRing * std::cos (el) * (0.58 + 0.42 * distance);
        return { centre().x + r * std::sin (az), centre().y - r * std::cos (az) };
    }

    /** Accent shapes at the cloud's grain opacity. */
    std::vector<tnui::test::RecordedShape> grains (const Recording& r) const
    {
        std::vector<tnui::test::RecordedShape> found;
        for (const auto& s : r.shapes)
            if (s.colour == accent().withAlpha ((juce::uint8) 0x8C))
                found.push_back (s);
        return found;
    }

    /** Filled accent shapes at full opacity (the voices' dots). */
    std::vector<tnui::test::RecordedShape> dots (const Recording& r) const
    {
        std::vector<tnui::test::RecordedShape> found;
        for (const auto& s : r.shapes)
            if (s.colour == accent())
                found.push_back (s);
        return found;
    }

    /** Accent shapes with the motion path's opacity. */
    std::vector<tnui::test::RecordedShape> paths (const Recording& r) const
    {
        std::vector<tnui::test::RecordedShape> found;
        for (const auto& s : r.shapes)
            if (s.colour == accent().withAlpha ((juce::uint8) 0x99))
                found.push_back (s);
        return found;
    }

    int ghosts (const Recording& r) const
    {
        int n = 0;
        for (const auto& s : r.shapes)
            n += s.colour.getARGB() != accent().getARGB() && (s.colour.getARGB() & 0xFFFFFFu) == (accent().getARGB() & 0xFFFFFFu)
                         && s.colour.getAlpha() != 0x99
                     ? 1
                     : 0;
        return n;
    }

    juce::String summary (const Recording& r) const
    {
        const auto o = EditorGeometry::orbitViewOrigin (editor->contentWidth);
        for (const auto& t : r.texts)
            if (std::abs (t.box.getCentreY() - ((float) o.y + 250.0f)) < 0.5f && std::abs (t.box.getX() - (float) o.x) < 0.01f)
                return Recording::squashed (t.text);
        return "(none)";
    }

    static juce::String dots3 (const char* text) { return Recording::squashed (juce::String::fromUTF8 (text)); }
};

//==============================================================================
TEST_F (OrbitView, NoTapRunningLeavesRingsSpeakersAndListener)
{
    show (1, true);
    const auto& r = paintOrbit();

    EXPECT_TRUE (dots (r).empty());
    EXPECT_TRUE (paths (r).empty());
    EXPECT_EQ (ghosts (r), 0);
    EXPECT_EQ ((int) r.shapes.size(), 3 + 1 + 2) << "three elevation rings, the listener, two loudspeakers";
    EXPECT_EQ (summary (r), "NO DELAY RUNNING");
}

TEST_F (OrbitView, ChannelDotsSitAtTheirLoudspeakersAndNeverOnTheLfe)
{
    useBus (juce::AudioChannelSet::create5point1());
    show (0, true);
    const auto& r = paintOrbit();

    struct Speaker
    {
        const char* label;
        double azimuth;
    };
    const Speaker speakers[] = { { "L", -30 }, { "R", 30 }, { "C", 0 }, { "Ls", -110 }, { "Rs", 110 } };

    const auto found = dots (r);
    ASSERT_EQ (found.size(), std::size (speakers));
    for (const auto& s : speakers)
    {
        SCOPED_TRACE (s.label);
        const auto expected = placed (s.azimuth, 0.0, 0.9);
        bool hit = false;
        for (const auto& d : found)
            hit = hit || d.bounds.getCentre().toDouble().getDistanceFrom (expected) < 0.01;
        EXPECT_TRUE (hit) << expected.toString();

        // The loudspeaker itself, on the ring, labelled just outside it,
        // clear of its channel's dot.
        const auto* label = r.find (s.label);
        ASSERT_NE (label, nullptr);
        const double a = tnmx::degreesToRadians (s.azimuth);
        EXPECT_NEAR (label->box.getCentreX(), centre().x + (kRing + 10.0) * std::sin (a), 0.01);
        EXPECT_NEAR (label->box.getCentreY(), centre().y - (kRing + 10.0) * std::cos (a), 1.0);
        for (const auto& d : found)
            EXPECT_FALSE (d.bounds.intersects (label->box)) << "a channel dot covers " << s.label;
    }
    EXPECT_EQ (r.find ("LFE"), nullptr);
    EXPECT_TRUE (summary (r).startsWith ("ONE DOT PER CHANNEL"));
}

TEST_F (OrbitView, FeedbackSetsGhostsAndRepeats)
{
    useBus (juce::AudioChannelSet::mono());
    show (0, true);

    struct Case
    {
        float feedbackPercent;
        int ghosts;
        const char* summary;
    };
    const Case cases[] = {
        { 0.0f, 0, "ONE DOT PER CHANNEL \xc2\xb7 FB 0 %" },
        { 35.0f, 3, "ONE DOT PER CHANNEL \xc2\xb7 FB 35 % \xc2\xb7 3 REPEATS" },
        { 95.0f, 9, "ONE DOT PER CHANNEL \xc2\xb7 FB 95 % \xc2\xb7 64 REPEATS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.feedbackPercent);
        set (channelParamId (0, tnmx::chFeedback), c.feedbackPercent);
        for (float wet : { 0.0f, 1.0f })
        {
            editor->wetLevel = wet;
            const auto& r = paintOrbit();
            EXPECT_EQ (ghosts (r), c.ghosts);
            EXPECT_EQ (dots (r).size(), 1u);
            EXPECT_EQ (summary (r), dots3 (c.summary));
        }
    }
}

TEST_F (OrbitView, SummaryNamesTheMotionAndItsRate)
{
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (0, tnmx::tapFeedback), 20.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 0.08f);
    show (1, true);
    EXPECT_EQ (summary (paintOrbit()), dots3 ("1 TURN 12.5 S \xc2\xb7 0.08 HZ \xc2\xb7 FB 20 % \xc2\xb7 2 REPEATS"));

    editor->viewMotionSpeed = 0.0f;   // below the slowest rate: 0.002 Hz
    EXPECT_EQ (summary (paintOrbit()), dots3 ("1 TURN 500.0 S \xc2\xb7 0.00 HZ \xc2\xb7 FB 20 % \xc2\xb7 2 REPEATS"));

    const std::pair<float, const char*> others[] = { { 0.0f, "STATIC" }, { 3.0f, "JUMPS 180 DEG" }, { 4.0f, "LIFT 90 DEG" },
                                                      { 5.0f, "SWING 34 DEG" } };
    for (const auto& [type, text] : others)
    {
        set ("motionType", type);
        EXPECT_TRUE (summary (paintOrbit()).startsWith (juce::String (text) + " ")) << text;
    }
}

TEST_F (OrbitView, TapDotsFollowThePlacementRuleAtAFixedClock)
{
    struct Case
    {
        int type;
        double speed, clock;
    };
    const Case cases[] = { { 0, 0.08, 3.0 }, { 1, 0.25, 1.3 }, { 2, 0.25, 1.3 }, { 4, 1.0, 0.1 }, { 4, 1.0, 0.7 } };

    rig.set (tapParamId (2, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (2, tnmx::tapAzimuth), 30.0f);
    rig.set (tapParamId (2, tnmx::tapElevation), 20.0f);
    rig.set (tapParamId (2, tnmx::tapDistance), 50.0f);
    show (1, true);
    editor->selectedTap = 9;

    const double phase = tnmx::wrap01 (2.0 * (std::sqrt (5.0) - 1.0) / 2.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " at " + juce::String (c.clock));
        set ("motionType", (float) c.type);
        set ("motionSpeed", (float) c.speed);
        editor->viewClock = c.clock;

        double az = 30.0, el = 20.0;
        if (c.type == 1)
            az += tnmx::wrap180 (360.0 * c.speed * c.clock + 360.0 * phase);
        if (c.type == 2)
            az -= tnmx::wrap180 (360.0 * c.speed * c.clock + 360.0 * phase);
        if (c.type == 4)
            el += 45.0 * std::sin (2.0 * tnmx::kPi * tnmx::wrap01 (c.speed * c.clock + phase));
        const auto expected = placed (az, el, 0.5);

        const auto& r = paintOrbit();
        const auto found = dots (r);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_NEAR (found[0].bounds.getCentreX(), expected.x, 0.01);
        EXPECT_NEAR (found[0].bounds.getCentreY(), expected.y, 0.01);

        // A raised dot is drawn larger: its size gives back its elevation.
        const double base = 2.0 * (3.0 + 2.0 * editor->wetLevel);
        EXPECT_NEAR (found[0].bounds.getWidth() / base, 1.0 + 0.6 * std::sin (tnmx::degreesToRadians (juce::jlimit (0.0, 90.0, el))), 1.0e-3);

        // The tap's number, in ink beside its dot, at the tap table's size.
        const auto* number = r.find ("3");
        ASSERT_NE (number, nullptr);
        EXPECT_EQ (number->colour, tnui::Colours::ink);
        EXPECT_GE (number->font.getHeight(), 11.0f);
        EXPECT_FALSE (number->box.intersects (found[0].bounds));
        EXPECT_LT (number->box.getX() - found[0].bounds.getRight(), 4.0f);
    }
}

// A tap placed front, back, left, right or above is drawn where the view's
// own inverse mapping (place and dot size back to azimuth, elevation and
// distance) gives its position back within a degree and a percent.
TEST_F (OrbitView, TapsAreDrawnWhereTheInverseMappingGivesTheirPositionBack)
{
    struct Case
    {
        const char* where;
        double azimuth, elevation, distance;
    };
    const Case cases[] = {
        { "front", 0.0, 0.0, 1.0 },        { "back", 180.0, 0.0, 0.6 },      { "left", -90.0, 30.0, 0.8 },
        { "right", 90.0, 10.0, 0.25 },     { "above and behind", 150.0, 75.0, 1.0 }, { "front left, high", -35.0, 60.0, 0.5 },
    };

    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    show (1, true);
    editor->selectedTap = 5;
    editor->wetLevel = 0.5f;
    const auto origin = EditorGeometry::orbitViewOrigin (editor->contentWidth).toDouble();
    const double base = 2.0 * (3.0 + 2.0 * 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        set (tapParamId (0, tnmx::tapAzimuth), (float) c.azimuth);
        set (tapParamId (0, tnmx::tapElevation), (float) c.elevation);
        set (tapParamId (0, tnmx::tapDistance), (float) (100.0 * c.distance));
        editor->wetLevel = 0.5f;

        const auto found = dots (paintOrbit());
        ASSERT_EQ (found.size(), 1u);
        const auto p = found[0].bounds.getCentre().toDouble();
        EXPECT_LT (p.getDistanceFrom (placed (c.azimuth, c.elevation, c.distance)), 0.01);

        const auto back = OrbitGeometry::unplace (p - origin, found[0].bounds.getWidth() / base);
        EXPECT_NEAR (tnmx::wrap180 (back.azimuthDeg - c.azimuth), 0.0, 1.0);
        EXPECT_NEAR (back.elevationDeg, c.elevation, 1.0);
        EXPECT_NEAR (back.distance, c.distance, 0.01);
    }

    // The rings are the hemisphere's: 30 and 60 degrees at cos of the ring.
    const auto& r = paintOrbit();
    for (const auto* text : { "FRONT", "BACK", "LEFT", "RIGHT" })
    {
        const auto* t = r.find (text);
        ASSERT_NE (t, nullptr) << text;
        EXPECT_EQ (t->colour, tnui::Colours::mute) << text;
    }
    for (const double el : { 30.0, 60.0 })
    {
        const double radius = kRing * std::cos (tnmx::degreesToRadians (el));
        int rings = 0;
        for (const auto& s : r.shapes)
            rings += std::abs (s.bounds.getCentre().toDouble().getDistanceFrom (centre())) < 0.01
                             && std::abs (0.5 * s.bounds.getWidth() - radius) < 1.0
                         ? 1
                         : 0;
        EXPECT_EQ (rings, 1) << el;
    }
}

// The cloud's centre handle, for a centre front, back, left, right or above,
// is drawn where its direction reaches full distance, as large as a dot at
// that height, and the view's inverse mapping for a direction gives the
// centre back within a degree.
TEST_F (OrbitView, TheCloudHandleIsDrawnWhereTheInverseMappingGivesItsDirectionBack)
{
    struct Case
    {
        const char* where;
        double azimuth, elevation;
    };
    const Case cases[] = {
        { "front", 0.0, 0.0 },   { "back", 180.0, 5.0 },          { "left", -90.0, 30.0 },
        { "right", 90.0, 45.0 }, { "above and behind", 150.0, 80.0 }, { "front left, high", -35.0, 60.0 },
    };

    show (2, true);
    const auto origin = EditorGeometry::orbitViewOrigin (editor->contentWidth).toDouble();
    double earLevelSize = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        set ("particleAzimuth", (float) c.azimuth);
        set ("particleElevation", (float) c.elevation);

        // The largest opaque accent shape is the handle's ring.
        const auto found = dots (paintOrbit());
        ASSERT_FALSE (found.empty());
        auto body = found[0].bounds;
        for (const auto& d : found)
            if (d.bounds.getWidth() > body.getWidth())
                body = d.bounds;
        const auto p = body.getCentre().toDouble();
        EXPECT_LT (p.getDistanceFrom (placed (c.azimuth, c.elevation, 1.0)), 0.01);
        if (c.elevation == 0.0)
            earLevelSize = body.getWidth();
        else
            EXPECT_NEAR (body.getWidth() - earLevelSize, OrbitGeometry::kHandleSize * (OrbitGeometry::heightScale (c.elevation) - 1.0), 0.05);

        const auto back = OrbitGeometry::unplaceDirection (p - origin);
        EXPECT_NEAR (tnmx::wrap180 (back.azimuthDeg - c.azimuth), 0.0, 1.0);
        EXPECT_NEAR (back.elevationDeg, c.elevation, 1.0);
    }
}

// Top loudspeakers are told from ear-level ones: open squares on their own
// elevation's ring, where ear-level ones are dots on the outer ring.
TEST_F (OrbitView, TopLoudspeakersSitOnTheirElevationRingAsSquares)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    show (1, true);
    const auto& r = paintOrbit();

    const auto speakerAt = [&] (double azimuth, double radius) -> const tnui::test::RecordedShape*
    {
        const double a = tnmx::degreesToRadians (azimuth);
        const juce::Point<double> p (centre().x + radius * std::sin (a), centre().y - radius * std::cos (a));
        for (const auto& s : r.shapes)
            if (s.bounds.getCentre().toDouble().getDistanceFrom (p) < 0.01 && s.bounds.getWidth() < 8.0f)
                return &s;
        return nullptr;
    };

    const auto* front = speakerAt (-30.0, kRing);
    ASSERT_NE (front, nullptr);
    const auto* top = speakerAt (-45.0, kRing * std::cos (tnmx::degreesToRadians (45.0)));
    ASSERT_NE (top, nullptr) << "the front-left top speaker on the 45 degree ring";
    EXPECT_GT (top->bounds.getWidth(), front->bounds.getWidth()) << "an open square around its place, wider than a dot";
    EXPECT_EQ (r.find ("LFE"), nullptr);
}

// Taps on one place stay readable: one joint label names them all, at the
// size of the table text, and no other number covers it.
TEST_F (OrbitView, StackedTapsShareOneReadableLabel)
{
    for (int t : { 0, 2, 3, 6 })
    {
        rig.set (tapParamId (t, tnmx::tapOn), 1.0f);
        rig.set (tapParamId (t, tnmx::tapAzimuth), t == 6 ? 90.0f : -45.0f);
        rig.set (tapParamId (t, tnmx::tapElevation), 45.0f);
        rig.set (tapParamId (t, tnmx::tapDistance), 100.0f);
    }
    show (1, true);
    const auto& r = paintOrbit();

    const auto* joint = r.find (juce::String::fromUTF8 ("1\xc2\xb7" "3\xc2\xb7" "4"));
    ASSERT_NE (joint, nullptr) << "taps 1, 3 and 4 at one place";
    EXPECT_GE (joint->font.getHeight(), 11.0f);
    EXPECT_EQ (r.find ("1"), nullptr);
    EXPECT_EQ (r.find ("3"), nullptr);
    const auto* seven = r.find ("7");
    ASSERT_NE (seven, nullptr) << "a tap elsewhere keeps its own number";
    EXPECT_FALSE (seven->box.intersects (joint->box));
    for (const auto& d : dots (r))
        EXPECT_FALSE (d.bounds.intersects (joint->box));
    for (const auto& s : r.shapes)   // nor the selected tap's ring
    {
        if (s.colour == tnui::Colours::ink && ! s.rectangle && s.bounds.getWidth() > 10.0f && s.bounds.getWidth() < 30.0f)
        {
            EXPECT_FALSE (s.bounds.intersects (joint->box)) << "the ring of the selected tap covers the label";
        }
    }
}

// A moving tap's ghosts are its echoes: the ghost of repeat j sits where the
// tap was j delays ago (the echo heard now left the tap then), not where it
// will be. 300 ms at 95 % feedback: nine ghosts, each placed by the motion at
// the clock less j times 0.3 s.
TEST_F (OrbitView, GhostOfRepeatJSitsWhereTheTapWasJDelaysAgo)
{
    const std::pair<int, double> motions[] = { { tnmx::Motion::RotateCW, 0.25 }, { tnmx::Motion::UpDown, 0.4 },
                                               { tnmx::Motion::Random, 1.0 } };
    rig.set (tapParamId (4, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (4, tnmx::tapTime), 300.0f);
    rig.set (tapParamId (4, tnmx::tapFeedback), 95.0f);
    rig.set (tapParamId (4, tnmx::tapAzimuth), 40.0f);
    rig.set (tapParamId (4, tnmx::tapElevation), 45.0f);
    rig.set (tapParamId (4, tnmx::tapDistance), 70.0f);
    show (1, true);

    for (const auto& [type, speed] : motions)
    {
        SCOPED_TRACE (juce::String ("motion ") + juce::String (type));
        set ("motionType", (float) type);
        set ("motionSpeed", (float) speed);
        editor->wetLevel = 1.0f;
        editor->viewClock = 7.3;

        tnmx::Motion motion;
        motion.type = type;
        motion.speed = speed;
        const auto at = [&] (double tau)
        {
            double az = 0.0, el = 0.0;
            motion.movedPosition (tnmx::spreadPhase (4), tau, 40.0, 45.0, az, el);
            return placed (az, el, 0.7);
        };

        const auto& r = paintOrbit();
        std::vector<juce::Point<double>> ghostCentres;
        for (const auto& shape : r.shapes)
            if ((shape.colour.getARGB() & 0xFFFFFFu) == (accent().getARGB() & 0xFFFFFFu) && shape.colour.getAlpha() != 0xFF
                && shape.colour.getAlpha() != 0x99)
                ghostCentres.push_back (shape.bounds.getCentre().toDouble());
        ASSERT_EQ (ghostCentres.size(), 9u);

        const auto dot = dots (r);
        ASSERT_EQ (dot.size(), 1u);
        EXPECT_LT (dot[0].bounds.getCentre().toDouble().getDistanceFrom (at (7.3)), 0.01) << "the tap itself, now";
        int telling = 0;   // repeats whose past and future places differ
        for (int j = 1; j <= 9; ++j)
        {
            const auto expected = at (7.3 - 0.3 * j);
            double nearest = 1.0e9;
            for (const auto& g : ghostCentres)
                nearest = std::min (nearest, g.getDistanceFrom (expected));
            EXPECT_LT (nearest, 0.01) << "no ghost where the tap was " << j << " delays ago";
            telling += expected.getDistanceFrom (at (7.3 + 0.3 * j)) > 2.0 ? 1 : 0;
        }
        EXPECT_GE (telling, 7) << "the motion must tell the past from the future";
    }
}

TEST_F (OrbitView, AHundredParticlesDrawAHundredGrainsAndTheFirstCarriesThePath)
{
    rig.set ("particleCount", 100.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 0.5f);
    show (2, true);
    editor->viewClock = 2.25;
    const auto& r = paintOrbit();

    // No voice dots: the only opaque accent shapes are the centre handle's,
    // where the cloud's azimuth and elevation point at full distance.
    const auto handle = placed (0.0, 0.0, 1.0);
    for (const auto& d : dots (r))
        EXPECT_LT (d.bounds.getCentre().toDouble().getDistanceFrom (handle), 0.5) << d.bounds.toString();
    EXPECT_FALSE (dots (r).empty()) << "the handle";
    EXPECT_EQ (grains (r).size(), 100u) << "every particle, as a translucent grain without echoes";

    // The path: 65 placements of particle 0 over one cycle ahead.
    auto params = rig.processor.readParameters().particles;
    params.feedback = juce::jlimit (0.0, 0.95, params.feedback);
    params.timeDiv = juce::jlimit (0.0, 1.0, params.timeDiv);
    params.distance = juce::jlimit (0.0, 1.0, params.distance);
    tnmx::ParticleField field;
    field.rebuild (params);
    tnmx::Motion motion;
    motion.type = 1;
    motion.speed = 0.5;
    const auto& first = field[0];

    double left = 1.0e9, right = -1.0e9, top = 1.0e9, bottom = -1.0e9;
    for (int k = 0; k <= 64; ++k)
    {
        const double tau = 2.25 + k / 64.0 * 2.0;
        const auto p = placed (first.azimuthDeg + motion.azimuthOffsetDegAt (tnmx::spreadPhase (0), tau), first.elevationDeg, first.depth);
        left = std::min (left, p.x);
        right = std::max (right, p.x);
        top = std::min (top, p.y);
        bottom = std::max (bottom, p.y);
    }
    const auto expected = juce::Rectangle<double>::leftTopRightBottom (left, top, right, bottom);
    ASSERT_GT (expected.getWidth(), 50.0) << "a turn of the cloud's first particle";

    const auto found = paths (r);
    ASSERT_EQ (found.size(), 1u);
    const auto bounds = found[0].bounds.toDouble();
    EXPECT_NEAR (bounds.getX(), expected.getX() - 0.5, 0.6);
    EXPECT_NEAR (bounds.getRight(), expected.getRight() + 0.5, 0.6);
    EXPECT_NEAR (bounds.getY(), expected.getY() - 0.5, 0.6);
    EXPECT_NEAR (bounds.getBottom(), expected.getBottom() + 0.5, 0.6);

    // The first particle's grain sits at the head of its path.
    const auto head = placed (first.azimuthDeg + motion.azimuthOffsetDegAt (tnmx::spreadPhase (0), 2.25), first.elevationDeg, first.depth);
    int at = 0;
    for (const auto& g : grains (r))
        at += g.bounds.getCentre().toDouble().getDistanceFrom (head) < 0.01 ? 1 : 0;
    EXPECT_GE (at, 1);
}

// A moving voice is drawn where the engine pans it at the same motion time:
// every particle of a moving cloud (of each shape) and every running tap sits
// at the view's place of the engine's own moved direction and elevation.
TEST_F (OrbitView, MovingVoicesAreDrawnWhereTheEnginePansThem)
{
    struct Case
    {
        const char* name;
        int mode, pattern, motion;
        double speed, clock;
    };
    const Case cases[] = {
        { "Sphere, Rotate CW", 2, 0, tnmx::Motion::RotateCW, 0.25, 1.7 },
        { "Horizontal, Float", 2, 1, tnmx::Motion::Float, 0.6, 4.1 },
        { "Vertical, Up-Down", 2, 2, tnmx::Motion::UpDown, 0.4, 0.9 },
        { "Soundscape 3D, Random", 2, 3, tnmx::Motion::Random, 1.0, 6.3 },
        { "taps, Rotate CCW", 1, 0, tnmx::Motion::RotateCCW, 0.3, 2.2 },
        { "taps, Random", 1, 0, tnmx::Motion::Random, 1.0, 6.3 },
    };

    rig.set ("particleCount", 40.0f);
    rig.set ("particleElevation", 20.0f);
    const int taps[] = { 0, 5, 11 };
    for (const int t : taps)
    {
        rig.set (tapParamId (t, tnmx::tapOn), 1.0f);
        rig.set (tapParamId (t, tnmx::tapAzimuth), (float) (-70 + 20 * t));
        rig.set (tapParamId (t, tnmx::tapElevation), (float) (5 * t));
        rig.set (tapParamId (t, tnmx::tapDistance), (float) (20 + 6 * t));
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("particlePattern", (float) c.pattern);
        set ("motionType", (float) c.motion);
        set ("motionSpeed", (float) c.speed);
        show (c.mode, true);
        const auto origin = EditorGeometry::orbitViewOrigin (editor->contentWidth).toDouble();
        editor->selectedTap = 9;   // no ring, no path over the taps
        editor->viewClock = c.clock;

        const auto params = rig.processor.readParameters();
        tnmx::ParticleField cloud;
        cloud.rebuild (params.particles);
        const auto places = tnmx::voicePlacesAt (params, cloud, c.clock);

        const auto& r = paintOrbit();
        if (c.mode == 2)
        {
            const auto found = grains (r);
            ASSERT_EQ ((int) found.size(), cloud.getCount());
            for (int k = 0; k < cloud.getCount(); ++k)
            {
                const auto expected = origin + OrbitGeometry::place (places.particleAzimuthDeg[(size_t) k],
                                                                     places.particleElevationDeg[(size_t) k], cloud[k].depth);
                EXPECT_LT (found[(size_t) k].bounds.getCentre().toDouble().getDistanceFrom (expected), 0.01) << "particle " << k;
            }
        }
        else
        {
            const auto found = dots (r);
            ASSERT_EQ (found.size(), std::size (taps));
            for (size_t i = 0; i < std::size (taps); ++i)
            {
                const auto t = (size_t) taps[i];
                const auto expected = origin + OrbitGeometry::place (places.tapAzimuthDeg[t], places.tapElevationDeg[t], params.taps[t].distance);
                EXPECT_LT (found[i].bounds.getCentre().toDouble().getDistanceFrom (expected), 0.01) << "tap " << (t + 1);
            }
        }
    }
}

TEST_F (OrbitView, ASelectedTapThatIsOffHasNoPath)
{
    rig.set ("motionType", 1.0f);
    rig.set (tapParamId (1, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (1, tnmx::tapFeedback), 20.0f);
    rig.set (tapParamId (2, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (2, tnmx::tapFeedback), 60.0f);
    show (1, true);

    editor->selectedTap = 0;
    auto* r = &paintOrbit();
    EXPECT_TRUE (paths (*r).empty());
    EXPECT_TRUE (summary (*r).contains ("FB 20 %")) << summary (*r);

    editor->selectedTap = 2;
    r = &paintOrbit();
    EXPECT_EQ (paths (*r).size(), 1u);
    EXPECT_TRUE (summary (*r).contains ("FB 60 %")) << summary (*r);
}

TEST_F (OrbitView, WallSnapSpacesChannelEchoesByTheRoom)
{
    rig.set ("roomSize", 34.3f);
    set ("wallSnap", 1.0f);
    show (0, true);

    TavrinMorvexEditor::OrbitObjects objects;
    const int n = editor->collectOrbitObjects (objects);
    ASSERT_EQ (n, 2);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (objects[(size_t) i].delaySeconds, 0.1, 1.0e-6);
}

// While blocks come the view shows the engine's motion time; when the host
// stops it goes on from there on the wall clock (the time between two view
// ticks, a tick more than a quarter second late adding nothing), and returns
// to the engine's clock with the audio.
TEST_F (OrbitView, FollowsTheEngineClockWhileAudioRunsAndTheWallClockWhenItStops)
{
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 1.0f);
    show (1, true);
    const auto engineClock = [this] { return (double) processor().getDisplayState().motionTime.load(); };
    ASSERT_DOUBLE_EQ (editor->viewClock, engineClock());

    juce::Thread::sleep (120);   // no block for longer than 0.1 s: the host has stopped
    double stoppedAt = engineClock(), wallSeconds = 0.0;
    bool moved = false;
    for (int i = 0; i < 3; ++i)
    {
        const double lastTick = editor->lastTickSeconds;
        const auto before = dots (paintOrbit());
        tick();
        const double dt = editor->lastTickSeconds - lastTick;
        wallSeconds += dt > 0.0 && dt <= 0.25 ? dt : 0.0;
        EXPECT_NEAR (editor->viewClock, stoppedAt + wallSeconds, 1.0e-9) << i;

        const auto after = dots (paintOrbit());
        ASSERT_EQ (after.size(), 1u);
        moved = moved || after[0].bounds.getCentre().getDistanceFrom (before[0].bounds.getCentre()) > 0.1f;
        juce::Thread::sleep (40);
    }
    EXPECT_TRUE (moved) << "a stopped host still sees the dots move";
    EXPECT_DOUBLE_EQ (engineClock(), stoppedAt) << "no audio ran";

    runAudio (2);
    tick();
    EXPECT_DOUBLE_EQ (editor->viewClock, engineClock());
    EXPECT_GT (engineClock(), stoppedAt);
}

// A host that stops and prepares the plug-in again (a new rate or bus) starts
// the engine's motion clock again from 0: the view follows it back at once,
// instead of running on the wall clock until the engine passes where it was.
TEST_F (OrbitView, FollowsTheEngineClockBackAfterTheHostPreparesAgain)
{
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 1.0f);
    show (1, true);
    runAudio (200);   // 2.1 s
    tick();
    const auto engineClock = [this] { return processor().getDisplayState().motionTime.load(); };
    ASSERT_GT (engineClock(), 2.0);
    ASSERT_EQ (editor->viewClock, engineClock());

    juce::Thread::sleep (120);   // the host stops,
    tick();
    rig.processor.releaseResources();
    rig.processor.prepareToPlay (rig.sampleRate, rig.blockSize);   // prepares again
    runAudio (2);                                                  // and plays
    tick();
    EXPECT_EQ (engineClock(), 512.0 / 48000.0);
    EXPECT_EQ (editor->viewClock, engineClock());
}

//==============================================================================
/** Counts what the host hears: changes and gestures per parameter index. */
struct GestureLog : juce::AudioProcessorListener
{
    std::map<int, int> changes, begun, ended;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }
};

class OrbitDrag : public OrbitView
{
protected:
    /** A press at `from`, moves to each of `path` and a release, with `mods`
        held, as the page hears them. */
    void drag (juce::Point<int> from, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys mods = {})
    {
        auto& page = editor->scrollHost.scrollPage;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (juce::Point<int> p, juce::ModifierKeys m)
        {
            return juce::MouseEvent (source, p.toFloat(), m, 1.0f, 0, 0, 0, 0, &page, &page, now, from.toFloat(), now, 1, false);
        };
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        editor->mouseDown (event (from, held));
        for (const auto p : path)
            editor->mouseDrag (event (p, held));
        editor->mouseUp (event (path.size() > 0 ? *(path.end() - 1) : from, mods));
    }

    int indexById (const char* id)
    {
        const auto& all = processor().getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]); p != nullptr && p->paramID == id)
                return i;
        return -1;
    }
    float plain (const char* id) { return processor().getValueTreeState().getRawParameterValue (id)->load(); }
};

// Dragging tap 1 to the right of the view sets its azimuth near +90 degrees
// and its distance from how far out it was let go, in whole units, as one
// gesture each; Shift-dragging upward then changes only its elevation.
TEST_F (OrbitDrag, DraggingATapSetsItsPositionAsOneGesturePerParameter)
{
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (0, tnmx::tapAzimuth), -90.0f);   // drawn on a whole pixel, where the press lands
    rig.set (tapParamId (0, tnmx::tapElevation), 0.0f);
    rig.set (tapParamId (0, tnmx::tapDistance), 100.0f);
    rig.set (tapParamId (1, tnmx::tapOn), 1.0f);
    show (1, true);
    editor->selectedTap = 1;
    editor->viewMode = 0;   // a Standalone without an audio device: the engine never published its mode

    GestureLog log;
    processor().addListener (&log);
    const auto az = indexById (tapParamId (0, tnmx::tapAzimuth)), el = indexById (tapParamId (0, tnmx::tapElevation)),
               dist = indexById (tapParamId (0, tnmx::tapDistance));
    ASSERT_GE (az, 0);

    const auto at = placed (-90.0, 0.0, 1.0).roundToInt();
    const auto right = juce::Point<int> (juce::roundToInt (centre().x + 0.79 * kRing), juce::roundToInt (centre().y));
    drag (at, { at + juce::Point<int> (20, 10), right + juce::Point<int> (0, -3), right });

    EXPECT_EQ (editor->selectedTap, 0) << "the press selects the tap under it";
    EXPECT_NEAR (plain (tapParamId (0, tnmx::tapAzimuth)), 90.0f, 1.0f);
    EXPECT_EQ (plain (tapParamId (0, tnmx::tapAzimuth)), std::round (plain (tapParamId (0, tnmx::tapAzimuth)))) << "whole degrees";
    EXPECT_NEAR (plain (tapParamId (0, tnmx::tapDistance)), 50.0f, 1.5f);
    EXPECT_EQ (plain (tapParamId (0, tnmx::tapElevation)), 0.0f);
    EXPECT_EQ (log.begun[az], 1);
    EXPECT_EQ (log.ended[az], 1);
    EXPECT_EQ (log.begun[dist], 1);
    EXPECT_EQ (log.ended[dist], 1);
    EXPECT_EQ (log.begun[el], 0);
    EXPECT_TRUE (editor->hintBar.hintEnglish.contains ("azimuth 90")) << editor->hintBar.hintEnglish;

    // Where the tap is drawn now, Shift and 40 pixels up: 20 degrees higher.
    runAudio (1);
    tick();
    const auto now = placed (plain (tapParamId (0, tnmx::tapAzimuth)), 0.0, plain (tapParamId (0, tnmx::tapDistance)) / 100.0).roundToInt();
    const auto azimuthBefore = plain (tapParamId (0, tnmx::tapAzimuth));
    drag (now, { now + juce::Point<int> (3, -20), now + juce::Point<int> (5, -40) }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (plain (tapParamId (0, tnmx::tapElevation)), 20.0f, 0.01f);
    EXPECT_EQ (plain (tapParamId (0, tnmx::tapAzimuth)), azimuthBefore);
    EXPECT_EQ (log.begun[el], 1);
    EXPECT_EQ (log.ended[el], 1);
    EXPECT_EQ (log.begun[az], 1) << "no new azimuth gesture";

    // A press away from every dot takes hold of nothing.
    drag (centre().roundToInt() + juce::Point<int> (0, -30), { right });
    EXPECT_NEAR (plain (tapParamId (0, tnmx::tapElevation)), 20.0f, 0.01f);
    EXPECT_EQ (log.begun[az], 1);
    processor().removeListener (&log);
}

// Under Ctrl a drag moves the held value a tenth as far as the same drag
// without it, on the parameter's own steps (half degrees, tenths of a
// percent), and the hint shows the value held to one decimal; without Ctrl it
// lands on whole degrees and percent. Each case drags tap 1 or the cloud's
// centre from where it is drawn, once plainly and once under Ctrl.
TEST_F (OrbitDrag, CtrlMovesTapsAndTheCloudInFineSteps)
{
    struct Case
    {
        const char* name;
        int page;                         // 1: tap 1 on TAPS, 2: the cloud on PARTICLES
        double azimuth, elevation, distance;
        juce::Point<int> move;            // the pointer's way, pixels
        bool shift;
        const char* id;                   // the parameter watched
        float step;                       // its finest step
    };
    const auto tap = [] (int field) { return tapParamId (0, field); };
    const Case cases[] = {
        { "tap azimuth: 30 px down the right side", 1, 90.0, 0.0, 1.0, { 0, 30 }, false, tap (tnmx::tapAzimuth), 0.5f },
        { "tap distance: 10 px inward", 1, 90.0, 0.0, 0.5, { -10, 0 }, false, tap (tnmx::tapDistance), 0.1f },
        { "tap elevation: Shift, 40 px up", 1, 90.0, 0.0, 1.0, { 0, -40 }, true, tap (tnmx::tapElevation), 0.5f },
        { "cloud azimuth: 30 px down the right side", 2, 90.0, 0.0, 1.0, { 0, 30 }, false, "particleAzimuth", 0.5f },
        { "cloud elevation: 10 px inward", 2, 0.0, 60.0, 1.0, { 0, 10 }, false, "particleElevation", 0.5f },
        { "cloud elevation: Shift, 40 px up", 2, 0.0, 20.0, 1.0, { 0, -40 }, true, "particleElevation", 0.5f },
    };

    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float change[2] = {};
        for (const bool fine : { false, true })
        {
            SCOPED_TRACE (fine ? "Ctrl" : "plain");
            if (c.page == 1)
            {
                rig.set (tapParamId (0, tnmx::tapAzimuth), (float) c.azimuth);
                rig.set (tapParamId (0, tnmx::tapElevation), (float) c.elevation);
                rig.set (tapParamId (0, tnmx::tapDistance), (float) (100.0 * c.distance));
            }
            else
            {
                rig.set ("particleAzimuth", (float) c.azimuth);
                rig.set ("particleElevation", (float) c.elevation);
            }
            show (c.page, true);

            const auto from = placed (c.azimuth, c.elevation, c.distance).roundToInt();
            const float before = plain (c.id);
            auto mods = juce::ModifierKeys (fine ? juce::ModifierKeys::ctrlModifier : 0);
            if (c.shift)
                mods = mods.withFlags (juce::ModifierKeys::shiftModifier);
            drag (from, { from + c.move / 5, from + c.move * 3 / 5, from + c.move }, mods);

            const float after = plain (c.id);
            change[fine ? 1 : 0] = after - before;
            if (fine)
                EXPECT_EQ (after / c.step, std::round (after / c.step)) << after << " on the parameter's steps";
            else
                EXPECT_EQ (after, std::round (after)) << "whole units";
            EXPECT_TRUE (editor->hintBar.hintEnglish.contains (juce::String (after, fine ? 1 : 0)))
                << after << " in " << editor->hintBar.hintEnglish;
        }

        EXPECT_GE (std::abs (change[0]), 7.5f) << "the plain drag moves it";
        EXPECT_NE (change[1], 0.0f) << "the fine drag moves it";
        EXPECT_NEAR (change[1], change[0] / 10.0f, c.step) << "plain " << change[0] << ", under Ctrl " << change[1];
    }
}

// The cloud's centre handle sits where "particleAzimuth" and
// "particleElevation" point at full distance, and the motion does not move
// it. Dragged, its direction gives the azimuth and its radius the elevation
// (ear level on the ring and beyond, straight up over the listener), in whole
// degrees, as one gesture per parameter; Shift changes only the elevation,
// held to 0..90 degrees. A press off the handle takes hold of nothing.
TEST_F (OrbitDrag, DraggingTheCloudCentreSetsItsDirectionAsOneGesturePerParameter)
{
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 0.5f);
    show (2, true);
    editor->viewClock = 2.25;
    const auto azIndex = indexById ("particleAzimuth"), elIndex = indexById ("particleElevation");
    ASSERT_GE (azIndex, 0);
    ASSERT_GE (elIndex, 0);

    struct Case
    {
        const char* name;
        double towardsDeg, radius;     // where the pointer is let go, from the listener
        float azimuth, elevation;      // what the cloud is set to
    };
    const Case cases[] = {
        { "right, half-way in", 90.0, 0.5 * kRing, 90.0f, 60.0f },
        { "behind, on the ring", 180.0, kRing, 180.0f, 0.0f },
        { "left, beyond the ring", -90.0, 1.4 * kRing, -90.0f, 0.0f },
        { "front left, near the listener", -30.0, 10.0, -30.0f, 83.0f },
        { "over the listener", 0.0, 0.0, 0.0f, 90.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.set ("particleAzimuth", 0.0f);
        rig.set ("particleElevation", 0.0f);
        runAudio (1);
        tick();

        GestureLog log;
        processor().addListener (&log);
        const auto handle = placed (0.0, 0.0, 1.0).roundToInt();
        const auto to = placed (c.towardsDeg, 0.0, 0.0);
        const auto target = (centre() + (to - centre()) * (c.radius / (0.58 * kRing))).roundToInt();
        drag (handle, { handle + (target - handle) / 3, handle + (target - handle) * 2 / 3, target });
        processor().removeListener (&log);

        const float az = plain ("particleAzimuth"), el = plain ("particleElevation");
        EXPECT_NEAR (tnmx::wrap180 (az - c.azimuth), 0.0, 1.0) << az;
        EXPECT_NEAR (el, c.elevation, 1.0f);
        EXPECT_EQ (az, std::round (az)) << "whole degrees";
        EXPECT_EQ (el, std::round (el)) << "whole degrees";
        EXPECT_EQ (log.begun[azIndex], 1);
        EXPECT_EQ (log.ended[azIndex], 1);
        EXPECT_EQ (log.begun[elIndex], 1);
        EXPECT_EQ (log.ended[elIndex], 1);
        const auto deg = juce::String::fromUTF8 ("\xc2\xb0");
        EXPECT_TRUE (editor->hintBar.hintEnglish.contains ("azimuth " + juce::String (juce::roundToInt (az)) + deg)
                     && editor->hintBar.hintEnglish.contains ("elevation " + juce::String (juce::roundToInt (el)) + deg))
            << editor->hintBar.hintEnglish;
        EXPECT_TRUE (editor->hintBar.hintJapanese.contains (juce::String::fromUTF8 ("\xe6\x96\xb9\xe4\xbd\x8d\xe8\xa7\x92 ") + juce::String (juce::roundToInt (az)))
                     && editor->hintBar.hintJapanese.contains (juce::String::fromUTF8 ("\xe4\xbb\xb0\xe8\xa7\x92 ") + juce::String (juce::roundToInt (el))))
            << editor->hintBar.hintJapanese;
    }

    // From the right at ear level: Shift and far up holds at 90 degrees, and
    // the way back down counts from there; the azimuth stays.
    rig.set ("particleAzimuth", 90.0f);
    rig.set ("particleElevation", 0.0f);
    runAudio (1);
    tick();
    GestureLog log;
    processor().addListener (&log);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto right = placed (90.0, 0.0, 1.0).roundToInt();
    drag (right, { right + juce::Point<int> (0, -100), right + juce::Point<int> (0, -400), right + juce::Point<int> (0, -370) }, shift);
    EXPECT_EQ (plain ("particleElevation"), 75.0f);
    EXPECT_EQ (plain ("particleAzimuth"), 90.0f);
    EXPECT_EQ (log.begun[elIndex], 1);
    EXPECT_EQ (log.ended[elIndex], 1);
    EXPECT_EQ (log.begun[azIndex], 0);

    // The handle is drawn where the values point now, whatever the clock;
    // a press away from it (on the listener) moves nothing.
    const auto handle = placed (90.0, 75.0, 1.0);
    for (const double clock : { 2.25, 3.0 })
    {
        editor->viewClock = clock;
        const auto& r = paintOrbit();
        const auto found = dots (r);
        ASSERT_FALSE (found.empty());
        for (const auto& d : found)
            EXPECT_LT (d.bounds.getCentre().toDouble().getDistanceFrom (handle), 0.5) << d.bounds.toString();
    }
    drag (centre().roundToInt(), { centre().roundToInt() + juce::Point<int> (-40, 0) });
    EXPECT_EQ (plain ("particleElevation"), 75.0f);
    EXPECT_EQ (plain ("particleAzimuth"), 90.0f);
    EXPECT_EQ (log.begun[azIndex], 0);
    processor().removeListener (&log);
}

// The pointer shows the hand over what a press would take hold of: a tap's
// dot on TAPS, the cloud's handle on PARTICLES; elsewhere, and over the
// handle's place on TAPS, the normal pointer.
TEST_F (OrbitDrag, TheHandShowsOverWhatADragWouldHold)
{
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (0, tnmx::tapAzimuth), 90.0f);
    rig.set (tapParamId (0, tnmx::tapElevation), 0.0f);
    rig.set (tapParamId (0, tnmx::tapDistance), 100.0f);
    rig.set ("particleAzimuth", -90.0f);
    rig.set ("particleElevation", 0.0f);

    struct Case
    {
        const char* name;
        int page;
        double azimuth, distance;          // the place at ear level, 0: the listener
        juce::Point<double> offset;
        bool hand;
    };
    const Case cases[] = {
        { "on tap 1", 1, 90.0, 1.0, { 3.0, 2.0 }, true },
        { "beside tap 1", 1, 90.0, 1.0, { 0.0, 14.0 }, false },
        { "the handle's place on TAPS", 1, -90.0, 1.0, {}, false },
        { "on the cloud's handle", 2, -90.0, 1.0, { -4.0, 3.0 }, true },
        { "tap 1's place on PARTICLES", 2, 90.0, 1.0, {}, false },
        { "the listener on PARTICLES", 2, 0.0, 0.0, {}, false },
    };

    auto& page = editor->scrollHost.scrollPage;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        show (c.page, true);
        const auto at = ((c.distance > 0.0 ? placed (c.azimuth, 0.0, c.distance) : centre()) + c.offset).toFloat();
        const auto now = juce::Time::getCurrentTime();
        editor->mouseMove (juce::MouseEvent (source, at, {}, 1.0f, 0, 0, 0, 0, &page, &page, now, at, now, 0, false));
        EXPECT_EQ (page.getMouseCursor() == juce::MouseCursor::DraggingHandCursor, c.hand);
    }
}

// For people to look at: the orbit view of detail PARTICLES with the cloud's
// centre handle at rest and while it is dragged, at twice the size.
TEST_F (OrbitDrag, CloudHandleSnapshots)
{
    rig.set ("particleCount", 100.0f);
    rig.set ("particleAzimuth", 40.0f);
    rig.set ("particleElevation", 30.0f);
    show (2, true);
    auto& page = editor->scrollHost.scrollPage;
    const auto area = EditorGeometry::orbitViewArea (editor->contentWidth);
    tnui::test::savePng (page.createComponentSnapshot (area, true, 2.0f), "orbit-cloud-handle");

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto from = placed (40.0, 30.0, 1.0);
    const auto at = placed (-60.0, 45.0, 1.0);
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto event = [&] (juce::Point<double> p)
    {
        return juce::MouseEvent (source, p.toFloat(), held, 1.0f, 0, 0, 0, 0, &page, &page, now, from.toFloat(), now, 1, false);
    };
    editor->mouseDown (event (from));
    editor->mouseDrag (event ((from + at) * 0.5));
    editor->mouseDrag (event (at));
    tnui::test::savePng (page.createComponentSnapshot (area, true, 2.0f), "orbit-cloud-handle-held");
    for (const bool japanese : { false, true })
    {
        if (editor->hintBar.japanese != japanese)
            editor->hintBar.switchLanguage();
        editor->mouseDrag (event (at));
        tnui::test::savePng (editor->hintBar.createComponentSnapshot (editor->hintBar.getLocalBounds()),
                             juce::String ("orbit-cloud-drag-hint-") + (japanese ? "jp" : "en"));
    }
    editor->hintBar.switchLanguage();
    editor->mouseUp (event (at));
    EXPECT_NEAR (plain ("particleAzimuth"), -60.0f, 1.0f);
    EXPECT_NEAR (plain ("particleElevation"), 45.0f, 1.5f);
}

} // namespace
} // namespace tnmx_test

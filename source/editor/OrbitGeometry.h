#pragma once

#include "engine/Angles.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** How the orbit view turns a direction, an elevation and a distance into a
    place on the screen, and back. The view looks down on the upper
    hemisphere: azimuth runs round the centre (front up, right right), and a
    source is drawn at the ground projection of its place, so its distance
    from the centre is (0.58 + 0.42 distance) x cos(elevation) of the ring.
    The elevation rings (0, 30 and 60 degrees) are the projections of the
    hemisphere at full distance. Because a raised source moves inward just as
    a near one does, its height is told apart by its size as well: a dot grows
    with sin(elevation), up to 1.6 times its ear-level size overhead.
    Coordinates are relative to the view's top-left corner. Any thread. */
namespace OrbitGeometry
{

inline constexpr double kCentreX = 179.0, kCentreY = 123.0;
inline constexpr double kRing = 84.0;

/** The elevation rings, degrees. */
inline constexpr double kElevationRings[] = { 0.0, 30.0, 60.0 };

/** How far out a source at `distance` (0..1) sits, as a share of the ring. */
inline double reach (double distance) noexcept
{
    return 0.58 + 0.42 * juce::jlimit (0.0, 1.0, distance);
}

/** The radius of the projection of a full-distance source at `elevationDeg`. */
inline double ringRadius (double elevationDeg) noexcept
{
    return kRing * std::cos (tnmx::degreesToRadians (juce::jlimit (0.0, 90.0, elevationDeg)));
}

/** Size factor of a dot at `elevationDeg` (1 at ear level, 1.6 overhead). */
inline double heightScale (double elevationDeg) noexcept
{
    return 1.0 + 0.6 * std::sin (tnmx::degreesToRadians (juce::jlimit (0.0, 90.0, elevationDeg)));
}

/** A place of the view for a horizontal radius in pixels. */
inline juce::Point<double> onRing (double azimuthDeg, double radius) noexcept
{
    const double a = tnmx::degreesToRadians (azimuthDeg);
    return { kCentreX + radius * std::sin (a), kCentreY - radius * std::cos (a) };
}

/** Where a source at (azimuth, elevation, distance) is drawn. */
inline juce::Point<double> place (double azimuthDeg, double elevationDeg, double distance) noexcept
{
    return onRing (tnmx::wrap180 (azimuthDeg), kRing * reach (distance) * std::cos (tnmx::degreesToRadians (juce::jlimit (0.0, 90.0, elevationDeg))));
}

/** A source read back from the view. */
struct Source
{
    double azimuthDeg = 0.0, elevationDeg = 0.0, distance = 0.0;
};

/** The source drawn at `point` with the size factor `scale`: the inverse of
    `place` and `heightScale`. Straight overhead the direction and distance
    cannot be told and come back as 0 and 1. */
inline Source unplace (juce::Point<double> point, double scale) noexcept
{
    Source s;
    const double dx = point.x - kCentreX, dy = kCentreY - point.y;
    s.elevationDeg = juce::jlimit (0.0, 90.0, std::asin (juce::jlimit (0.0, 1.0, (scale - 1.0) / 0.6)) * 180.0 / tnmx::kPi);
    const double c = std::cos (tnmx::degreesToRadians (s.elevationDeg));
    const double r = std::hypot (dx, dy);
    if (c < 1.0e-6 || r < 1.0e-9)
    {
        s.distance = 1.0;
        return s;
    }
    s.azimuthDeg = std::atan2 (dx, dy) * 180.0 / tnmx::kPi;
    s.distance = juce::jlimit (0.0, 1.0, (r / (kRing * c) - 0.58) / 0.42);
    return s;
}

/** The direction whose full-distance place is drawn at `point`: the inverse
    of place (a, e, 1), for a source that has a direction and no distance (the
    particle cloud's centre). The radius gives the elevation: ear level on the
    outer ring and beyond it, straight overhead (direction 0) at the centre. */
inline Source unplaceDirection (juce::Point<double> point) noexcept
{
    Source s;
    s.distance = 1.0;
    const double dx = point.x - kCentreX, dy = kCentreY - point.y;
    const double r = std::hypot (dx, dy);
    s.elevationDeg = std::acos (juce::jlimit (0.0, 1.0, r / kRing)) * 180.0 / tnmx::kPi;
    if (r >= 1.0e-9)
        s.azimuthDeg = std::atan2 (dx, dy) * 180.0 / tnmx::kPi;
    return s;
}

/** Diameter of the particle cloud's centre handle at ear level, pixels; it
    grows with height as a dot does. A press within `kHandleReach` of its
    centre takes hold of it. */
inline constexpr double kHandleSize = 11.0;
inline constexpr double kHandleReach = 10.0;

} // namespace OrbitGeometry

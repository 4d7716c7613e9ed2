#pragma once

#include <array>
#include <cstdint>

namespace tnmx
{

/** A 2048-point sine table over one cycle, built once per process and shared
    (thread-safe on first use, read-only afterwards). Any thread. */
class SineTable
{
public:
    static constexpr int kSize = 2048;

    static const SineTable& instance();

    /** sin(2*pi*x) for x in 0..1, linearly interpolated from the table. */
    double sinT (double x) const noexcept
    {
        const double y = x * kSize;
        const auto i = (int) y;
        const double f = y - i;
        const double a = table[(std::size_t) (i & (kSize - 1))];
        const double b = table[(std::size_t) ((i + 1) & (kSize - 1))];
        return a + (b - a) * f;
    }

private:
    SineTable();
    std::array<double, kSize> table {};
};

/** The motion of taps and particles: azimuth and elevation offsets in degrees
    for a source's phase (0..1, wrapped) at motion clock `t` (seconds).

    Pure functions of type, speed, phase and clock, so the engine (audio
    thread) and the editor's orbit view (message thread, its own instance)
    draw the same paths. */
class Motion
{
public:
    enum Type { Static = 0, RotateCW = 1, RotateCCW = 2, Random = 3, UpDown = 4, Float = 5 };

    double sampleRate = 48000.0; ///< engine rate
    double time = 0.0;           ///< the motion clock, seconds
    double speed = 0.08;         ///< Hz
    int type = Static;           ///< values outside 1..5 behave as Static

    double azimuthOffsetDegAt (double phase, double t) const noexcept;
    double elevationOffsetDegAt (double phase, double t) const noexcept;

    /** The smooth random walk in -1..1 that Random motion follows: a new
        target twice per cycle, the same sequence for the same phase and clock. */
    double randomWalk (double t, double phase, std::uint32_t seedXor) const noexcept;

    /** Azimuth (wrapped to -180..180) and elevation (0..90) of a source placed
        at (azimuthDeg, elevationDeg) and moved by the motion at `phase`, `t`. */
    void movedPosition (double phase, double t, double azimuthDeg, double elevationDeg,
                        double& az, double& el) const noexcept;
};

/** The motion phase (0..1) of source `index`: golden-ratio steps, so that no
    two taps or particles move together. Any thread. */
double spreadPhase (int index) noexcept;

} // namespace tnmx

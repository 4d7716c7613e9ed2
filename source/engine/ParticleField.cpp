/*
 * Turns the cloud's parameters into a time, gain, direction, depth and phase for each particle. A
 * call with parameters equal to the last ones keeps the cloud as it is; otherwise every particle
 * in the count is worked out afresh. The randomness comes from a small generator seeded by the
 * particle's index alone, so equal parameters give an equal cloud.
 */
#include "engine/ParticleField.h"

#include "engine/Angles.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    /** The generator: an LCG whose states are passed through an integer hash. */
    struct Generator
    {
        std::uint32_t state;

        static std::uint32_t lcg (std::uint32_t s) { return s * 1664525u + 1013904223u; }

        static double hash (std::uint32_t s)
        {
            // Unsigned arithmetic wraps modulo 2^32, and the division maps the result to 0 up to
            // but not including 1.
            std::uint32_t h = s ^ (s >> 15);
            h *= 739982445u;
            h ^= h >> 12;
            h *= 695872825u;
            h ^= h >> 15;
            return (double) h / 4294967296.0;
        }

        double draw()
        {
            state = lcg (state);
            return hash (state);
        }

        double bipolar (bool gaussian)
        {
            // Uniform takes one draw and Gaussian two, so the choice also shifts every later value
            // of the particle.
            if (! gaussian)
                return 2.0 * draw() - 1.0;
            // The floor keeps the logarithm finite when a draw is 0.
            const double u1 = std::max (draw(), 1.0e-9);
            const double u2 = draw();
            return std::clamp (std::cos (2.0 * kPi * u2) * std::sqrt (-2.0 * std::log (u1)) * 0.45, -1.0, 1.0);
        }
    };

    bool sameParameters (const ParticleParameters& a, const ParticleParameters& b)
    {
        // Field by field with ==, so a NaN always counts as a change.
        return a.count == b.count && a.pattern == b.pattern && a.distribution == b.distribution && a.time == b.time
               && a.gain == b.gain && a.feedback == b.feedback && a.azimuth == b.azimuth && a.elevation == b.elevation
               && a.timeDiv == b.timeDiv && a.gainDiv == b.gainDiv && a.panDiv == b.panDiv && a.distance == b.distance;
    }

    double clampFinite (double v, double low, double high)
    {
        // NaN and both infinities give the low end, so an infinite time becomes 1 ms, not 5000.
        return std::isfinite (v) ? std::clamp (v, low, high) : low;
    }
} // namespace

void ParticleField::ensureBuilt (const ParticleParameters& parameters)
{
    if (! built || ! sameParameters (parameters, source))
        rebuild (parameters);
}

void ParticleField::rebuild (const ParticleParameters& parameters)
{
    // Kept as given, before any clamping, so that the next comparison is with what the caller
    // passed.
    source = parameters;
    built = true;

    const int n = std::clamp (parameters.count, 1, kMaxParticles);
    const double T = clampFinite (parameters.time, 1.0, 5000.0);
    const double E0 = clampFinite (parameters.elevation, 0.0, 90.0);
    const double spreadT = clampFinite (parameters.timeDiv, 0.0, 1.0);
    const double spreadG = clampFinite (parameters.gainDiv, 0.0, 24.0);
    const double spreadP = clampFinite (parameters.panDiv, 0.0, 180.0);
    const double attenuation = -24.0 * clampFinite (parameters.distance, 0.0, 1.0);
    const double azimuth = std::isfinite (parameters.azimuth) ? parameters.azimuth : 0.0;
    const double gain = std::isfinite (parameters.gain) ? parameters.gain : -60.0;
    const bool gaussian = parameters.distribution == 1;
    const int pattern = parameters.pattern;

    count = n;
    for (int i = 0; i < n; ++i)
    {
        // The count plays no part in the seed: raising it adds particles without redrawing the
        // earlier ones.
        const std::uint32_t y = 0x85EBCA6Bu + (std::uint32_t) i * 0x9E3779B1u;
        Generator gen { (y & 0xFFFFFFFEu) ^ 0x9E3779B9u };

        // The order of these draws is part of the result; moving or adding one changes every
        // cloud.
        const double t = gen.bipolar (gaussian);
        const double g = gen.bipolar (gaussian);
        const double d = std::abs (gen.bipolar (gaussian));
        const double h = gen.bipolar (gaussian);
        const double l = gen.bipolar (gaussian);

        // U and J look one and two states ahead without advancing the generator.
        const double U = Generator::hash (Generator::lcg (gen.state));
        const double J = Generator::hash (Generator::lcg (Generator::lcg (gen.state)));

        auto& p = particles[(std::size_t) i];
        // With T = 1000, spreadT = 0.5 and t = -0.4 this gives 800 ms; the floor matters when t *
        // spreadT nears -1.
        p.timeMs = std::clamp ((t * spreadT + 1.0) * T, 0.5, 5000.0);

        double depth = 0.15 + 0.85 * d;
        double V = 0.0, e = 0.0;
        switch (pattern)
        {
            case 1: // Horizontal
                V = 360.0 * U + azimuth - 180.0;
                e = E0;
                break;
            case 2: // Vertical
                V = azimuth + 25.0 * h;
                e = std::clamp (E0 + U * (90.0 - E0), 0.0, 90.0);
                break;
            case 3: // Soundscape 3D
                V = 360.0 * U + azimuth - 180.0;
                e = std::clamp (E0 + 60.0 * std::pow (d, 0.7), 0.0, 90.0);
                depth = 0.2 + 0.8 * std::pow (d, 0.6);
                break;
            default: // Sphere: golden-angle spacing, uniform on a band of +-45 degrees around E0
                V = std::fmod (i * 137.50776405003785, 360.0) + azimuth - 180.0;
                e = E0 + 0.5 * std::asin (std::clamp (2.0 * U - 1.0, -1.0, 1.0)) * (180.0 / kPi);
                break;
        }

        p.azimuthDeg = wrap180 (V + 0.5 * h * spreadP);
        // Horizontal leaves out the elevation spread, so its particles all stay at E0.
        p.elevationDeg = pattern == 1 ? std::clamp (e, 0.0, 90.0) : std::clamp (e + 0.5 * l * spreadP, 0.0, 90.0);
        p.depth = std::clamp (depth, 0.0, 1.0);
        // With gain -6, g 0.5 and spreadG 12 the level is 0 dB; distance 0.5 and depth 0.25 then
        // take off 12 * 0.125 = 1.5 dB.
        p.gainDb = std::clamp (std::clamp (gain + g * spreadG, -60.0, 12.0) + attenuation * std::pow (p.depth, 1.5), -60.0, 12.0);
        p.phase = (double) i / n + 0.05 * J;
    }
}

} // namespace tnmx

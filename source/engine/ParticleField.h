#pragma once

#include "engine/EngineParameters.h"

#include <array>
#include <cstdint>

namespace tnmx
{

/** Most particles a cloud holds. */
inline constexpr int kMaxParticles = 100;

/** One particle of the cloud. */
struct Particle
{
    double timeMs = 0.0;        ///< 0.5..5000
    double gainDb = 0.0;        ///< -60..12
    double azimuthDeg = 0.0;    ///< -180..180
    double elevationDeg = 0.0;  ///< 0..90
    double depth = 0.0;         ///< 0..1, how deep in the cloud; drives the distance attenuation
    double phase = 0.0;         ///< i / count plus a small jitter; for drawing
};

/** The particle cloud: a deterministic spread of up to 100 particles around a
    time, level and direction, in one of four shapes with a linear or Gaussian
    spread. The same parameters always give the same cloud, and particle i
    does not depend on the count (except its phase).

    Rebuilding allocates nothing; it runs on the thread that calls it (the
    audio thread in the engine, the message thread in the editor's copy). */
class ParticleField
{
public:
    /** Rebuilds unless already built from exactly these parameters. */
    void ensureBuilt (const ParticleParameters& parameters);

    /** Stores the parameters and generates the cloud. */
    void rebuild (const ParticleParameters& parameters);

    bool isBuilt() const noexcept { return built; }
    int getCount() const noexcept { return count; }
    const Particle& operator[] (int index) const noexcept { return particles[(std::size_t) index]; }
    const std::array<Particle, kMaxParticles>& getParticles() const noexcept { return particles; }

private:
    std::array<Particle, kMaxParticles> particles {};
    int count = 0;
    ParticleParameters source {};
    bool built = false;
};

} // namespace tnmx

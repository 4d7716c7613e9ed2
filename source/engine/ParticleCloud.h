#pragma once

#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/Filters.h"
#include "engine/Motion.h"
#include "engine/Panner3D.h"
#include "engine/ParticleField.h"
#include "engine/SpeakerRamp.h"
#include "engine/VoiceBus.h"
#include "engine/VoiceKernels.h"

#include <array>
#include <cstdint>

namespace tnmx
{

/** PARTICLES mode: a cloud of up to 100 panned read heads on one shared line,
    fed with the directional inputs summed and fed back through one air filter.
    Particles leaving the cloud fade out over 25 ms, where they stand; those
    joining start at their own delay and fade in over 25 ms, whatever the
    host's block size. Audio thread, except `prepare`. */
class ParticleCloud
{
public:
    /** Sizes the line for `sampleRate` and builds the cloud. Allocates. */
    void prepare (double sampleRate, const ParticleParameters& parameters);

    /** Clears the line and the air filter. */
    void reset() noexcept;

    /** Rebuilds the cloud unless it is built from exactly these parameters. */
    void setCloud (const ParticleParameters& parameters) noexcept { field.ensureBuilt (parameters); }

    /** Once per block of numSamples that the cloud may sound in: each
        particle's delay and gain, the feedback and air, and the loudspeaker
        ramps to the positions at motion clock `motionTime`: every block, or
        in blocks shorter than kPanInterval every few blocks, each ramp then
        spanning those blocks. When `resume` (the cloud's fade-in begins) the
        ramps start at their targets. `panner` is the one of the last
        prepare (the cloud keeps the gains it gave). */
    void setTargets (const EngineParameters& params, double sampleRate, const Motion& motion, double motionTime,
                     const Panner3D& panner, int numSamples, bool resume = false) noexcept;

    /** Starts every particle exactly at its targets, gains included. */
    void snap() noexcept;

    /** One pass of n samples (fed with the input times `feed` when not null),
        panned (times `level` when not null) into the bus's wet signal. */
    void run (VoiceBus& bus, bool dopplerFree, int n, const double* feed = nullptr, const double* level = nullptr) noexcept;

    /** Ends the loudspeaker ramps at their targets when they end with this block. */
    void finishBlock() noexcept;

    /** Fewest samples between two updates of the loudspeaker ramps. */
    static constexpr int kPanInterval = 256;

    const ParticleField& getField() const noexcept { return field; }
    const AirFilter& getAir() const noexcept { return air; }
    const DelayLine& getLine() const noexcept { return line; }
    double getFeedbackTarget() const noexcept { return feedback.target; }

private:
    /** Particle k over the next n samples of the shared line: gain x read into
        the pass's particle output, added to the fed-back sum. */
    template <bool dopplerFree>
    void runParticle (int k, int n, double* o) noexcept;
    /** The Doppler-free reads of particle k, one head update and read per
        sample, for a reader state the crossfade table does not know. */
    void readParticleBySample (int k, int n, double* o) noexcept;

    /** Whether particle k sounds: in the cloud, or still fading out of it. */
    bool sounds (int k) const noexcept { return k < count || presence[(std::size_t) k] > 0.0; }

    /** Particle k's fade over the n samples just run, into its output o and
        the fed-back sum. */
    void fade (int k, int n, double* o) noexcept;

    /** Particles first..last-1 over the run of n samples at `start` of the
        pass: their outputs side by side, then panned, one kernel call per
        loudspeaker for the whole group. */
    void runGroup (int first, int last, VoiceBus& bus, bool dopplerFree, int start, int n, const double* level,
                   std::uint32_t channelMask) noexcept;

    /** Particles panned together: their outputs fit the first cache level. */
    static constexpr int kGroup = 16;

    DelayLine line;
    AirFilter air;
    ParticleField field;
    std::array<Smoother, kMaxParticles> delay, gain;   // samples, linear
    std::array<DopplerFreeReader, kMaxParticles> readers;
    std::array<SpeakerRamp, kMaxParticles> ramps {};
    std::array<SpeakerGains, kMaxParticles> panned {};   ///< each particle's gains where it was last panned
    std::array<double, kMaxParticles> pannedAzimuth {}, pannedElevation {};   ///< degrees, where that was
    std::array<std::uint32_t, kMaxParticles> reach {};   ///< by particle, a bit for each loudspeaker its ramp reaches
    bool reachStale = true;                             ///< whether the ramps changed since reach was worked out
    int rampLength = 1, rampLeft = 0;   ///< samples of the ramps in progress, in all and still to run
    int blockSamples = 0;               ///< this block's
    std::array<double, kMaxParticles> phase {};
    std::array<double, kMaxParticles> levelFrom {}, levelGain {};   ///< each particle's gain as last computed, and from what level
    Smoother feedback;
    std::array<double, kMaxParticles> presence {};   ///< 0 silent .. 1 in the cloud, faded linearly
    float fadeStep = 1.0f;   ///< per sample, so that a crossfade (and a particle's fade) lasts 25 ms

    int count = 1;           ///< particles of the cloud this block
    int toRun = 0;           ///< this block: up to the last particle that sounds

    Chunk sum {}, mono {}, feedbackScratch {};
    std::array<Chunk, kGroup> groupOut {};   ///< the outputs of a group of particles over a run

    // The moving heads' tables and scratch space.
    CrossfadeTable crossfade;
    GlideTable delayGlide, gainGlide;
    Chunk otherScratch {}, glideScratch {};
};

} // namespace tnmx

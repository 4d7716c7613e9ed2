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

    /** Rebuilds the cloud unless it is built from exactly these parameters;
        the next setTargets works out every particle's targets again. */
    void setCloud (const ParticleParameters& parameters) noexcept
    {
        field.ensureBuilt (parameters);
        targetsCurrent = false;
    }

    /** Once per block of numSamples that the cloud may sound in: each
        particle's delay and gain, the feedback and air, and the loudspeaker
        ramps to the positions at motion clock `motionTime`: every block, or
        in blocks shorter than kPanInterval every few blocks, each ramp then
        spanning those blocks. When `resume` (the cloud's fade-in begins) the
        ramps start at their targets. `panner` is the one of the last
        prepare (the cloud keeps the gains it gave). What follows from the
        parameters alone (delays, gains, feedback, air) is worked out again
        only after setCloud or when `resume`. */
    void setTargets (const EngineParameters& params, double sampleRate, const Motion& motion, double motionTime,
                     const Panner3D& panner, int numSamples, bool resume = false) noexcept;

    /** Starts every particle exactly at its targets, gains included. */
    void snap() noexcept;

    /** One pass of n samples (fed with the input times `feed` when not null),
        panned (times `level` when not null) into the bus's wet signal. */
    void run (VoiceBus& bus, bool dopplerFree, int n, const double* feed = nullptr, const double* level = nullptr) noexcept;

    /** Ends the loudspeaker ramps at their targets when they end with this block. */
    void finishBlock() noexcept;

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

    /** Group g of the pan plan over the run of n samples at `start` of the
        pass: its particles' outputs side by side, then panned, one kernel
        call per loudspeaker for the whole group. */
    void runGroup (int g, VoiceBus& bus, bool dopplerFree, int start, int n, const double* level) noexcept;

    /** Works out the pan plan for outputs `stride` samples apart: which
        loudspeakers each sounding particle's ramp reaches, by loudspeaker in
        particle order, with the ramps' gains and steps. */
    void buildPlan (int stride, std::uint32_t channelMask) noexcept;

    /** Hands the gains the plan moved on back to the ramps, before anything
        changes a ramp; the plan is built again at the next run. */
    void releasePlan() noexcept;

    /** Samples of particle output a group holds: as many particles as fill
        the first cache level, 16 of a whole pass, all 100 of a short one. */
    static constexpr int kGroupSamples = 16 * kChunk;
    static constexpr int kMaxGroups = kMaxParticles / 16 + 1;

    /** A still head's read, worked out once for the delay it stands at. */
    struct StillRead
    {
        double delay = -1.0;   ///< samples, or -1 before any
        StillHead head;
        /** Whether the head stands at `delay` with its gain settled and its
            reader there, and so reads as this says until a target changes. */
        bool standing = false;
    };

    /** Particle k's head stops counting as standing: its delay, its gain or
        its reader may move. */
    void unsettle (int k) noexcept { stillReads[(std::size_t) k].standing = false; }

    DelayLine line;
    AirFilter air;
    ParticleField field;
    std::array<Smoother, kMaxParticles> delay, gain;   // samples, linear
    std::array<DopplerFreeReader, kMaxParticles> readers;
    std::array<SpeakerRamp, kMaxParticles> ramps {};
    std::array<PannedPlace, kMaxParticles> places {};   ///< each particle's gains where it was last panned
    std::array<StillRead, kMaxParticles> stillReads {};

    // The pan plan: for each loudspeaker, the ramps of the sounding particles
    // that reach it in particle order, with their outputs and their gains
    // (moved on pass by pass here while the plan is live, not in the ramps).
    std::array<std::array<const double*, kMaxParticles>, kNumChannels> planOut {};
    std::array<std::array<double, kMaxParticles>, kNumChannels> planFrom {}, planStep {};
    std::array<std::array<std::uint8_t, kMaxParticles>, kNumChannels> planParticle {};
    std::array<std::array<std::uint8_t, kNumChannels>, kMaxGroups> planBegin {}, planCount {};
    std::array<int, kNumChannels> planEntries {};
    int planGroup = 16, planStride = 0, planGroups = 0, planToRun = 0;   ///< particles a group, samples between their outputs
    std::uint32_t planMask = 0;         ///< the loudspeakers it was made for
    bool planLive = false;
    bool reachStale = true;             ///< whether the ramps changed since the plan was made
    bool targetsCurrent = false;        ///< whether the delays, gains, feedback and air follow the parameters
    bool fadesRun = true;               ///< whether a particle may be fading in or out
    /** Samples; no head of a sounding particle comes nearer than this until
        the targets change (each glides or jumps towards its target). */
    double nearestDelay = 0.0;
    PanSchedule pan;
    std::array<double, kMaxParticles> phase {};
    std::array<double, kMaxParticles> levelFrom {}, levelGain {};   ///< each particle's gain as last computed, and from what level
    Smoother feedback;
    std::array<double, kMaxParticles> presence {};   ///< 0 silent .. 1 in the cloud, faded linearly
    float fadeStep = 1.0f;   ///< per sample, so that a crossfade (and a particle's fade) lasts 25 ms

    int count = 1;           ///< particles of the cloud this block
    int toRun = 0;           ///< this block: up to the last particle that sounds

    Chunk sum {}, mono {}, feedbackScratch {};
    alignas (32) double groupOut[kGroupSamples] {};   ///< the outputs of a group of particles over a run
    const Kernels* kernel = nullptr;   ///< this pass's

    // The moving heads' tables and scratch space.
    CrossfadeTable crossfade;
    GlideTable delayGlide, gainGlide;
    Chunk otherScratch {}, glideScratch {};
};

} // namespace tnmx

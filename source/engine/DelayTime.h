#pragma once

#include "engine/EngineParameters.h"

namespace tnmx
{

/** Beats of a division index (clamped to 0..6): 1/1 = 4 beats down to 1/64. */
double divisionBeats (int division) noexcept;

/** The tempo tempo sync uses, in BPM: the host's when it supplies one
    (`hostBpm` finite and above 0), else the "bpm" parameter. Unlimited; see
    `beatLengthMs` for the floor and ceiling. Any thread. */
double tempoInUse (const EngineParameters& params) noexcept;

/** Length of one beat in ms at `bpm`: 3000 below 20 BPM, tempos above 320 BPM
    count as 320. */
double beatLengthMs (double bpm) noexcept;

/** The tempo a beat of `beatLengthMs (bpm)` stands for (20..320 BPM). */
double effectiveTempo (double bpm) noexcept;

/** A voice's delay time in ms before wall snap: the synced division when
    "tempoSync" is on, else `timeMs`, then held within 0..5000. */
double syncedTimeMs (const EngineParameters& params, double timeMs, int division, int timing) noexcept;

/** Wall snap of `timeMs` for a voice `distanceMetres` from the listener: the
    nearer of the two reflections (room - d) / 343 s and (room + d) / 343 s,
    room = "roomSize" within 3..40 m, d within 0..room / 2; then 0..5000 ms. */
double wallSnappedTimeMs (double roomSize, double timeMs, double distanceMetres) noexcept;

/** The full delay time in ms: synced, clamped, wall-snapped when "wallSnap" is on. */
double delayTimeMs (const EngineParameters& params, double timeMs, int division, int timing,
                    double distanceMetres) noexcept;

/** The delay channel voice `channel` (0..11, clamped) plays, in ms: its time
    synced and wall-snapped as a reflection of a voice at the listener. The
    engine's channel voices, its tail estimate and the editor all use it. */
double channelDelayTimeMs (const EngineParameters& params, int channel) noexcept;

/** The delay tap `tap` (0..15, clamped) plays, in ms: its time synced and
    wall-snapped for its distance (100 % = 20 m from the listener). */
double tapDelayTimeMs (const EngineParameters& params, int tap) noexcept;

/** Delay target in samples: at least 1, at most `maxDelaySamples`. */
double delayTargetSamples (double timeMs, double sampleRate, double maxDelaySamples) noexcept;

/** Air amount of a channel voice from its time before wall snap, in ms. */
double channelAirAmount (double unsnappedTimeMs, double airFraction, double feedback) noexcept;

/** Air amount of a tap voice from its distance (fraction 0..1). */
double tapAirAmount (double distance, double airFraction, double feedback) noexcept;

/** dB to linear gain, with -99 dB or below as silence. */
double levelToGain (double db) noexcept;

} // namespace tnmx

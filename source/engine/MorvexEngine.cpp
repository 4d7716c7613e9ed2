#include "engine/MorvexEngine.h"

#include "engine/DelayTime.h"
#include "engine/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tnmx
{

//==============================================================================
void MorvexEngine::prepare (double newSampleRate, const BusChannels& newBus)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // The kernel table is chosen (from the CPU) on its first use: here, not
    // on the audio thread.
    (void) kernels();
    busChannels = newBus;
    prepared = true;

    channelVoices.prepare (sampleRate);
    taps.prepare (sampleRate);
    particles.prepare (sampleRate, params.particles);
    output.prepare (sampleRate);
    fades.prepare (sampleRate);

    panner.prepare (busChannels);
    motion.sampleRate = sampleRate;
    motionSampleRate = sampleRate;
    motionTime = 0.0;

    snapPending = true;
    parametersChanged = true;
    numLfe = 0;
    for (int c = 0; c < busChannels.numChannels; ++c)
        if (! busChannels.info[(std::size_t) c].directional)
            lfeChannels[numLfe++] = c;
    modeWasLive.fill (false);

    reset();
}

void MorvexEngine::reset() noexcept
{
    channelVoices.reset();
    taps.reset();
    particles.reset();
    output.reset();
    motionTime = 0.0;
}

void MorvexEngine::setParameters (const EngineParameters& snapshot) noexcept
{
    params = snapshot;
    parametersChanged = true;
    replaceNonFinite (params);
    if (params.linkAll)
        applyLinkAll (params);
    particles.setCloud (params.particles);

    meters.dopplerFree = params.dopplerFree;
    meters.wallSnap = params.wallSnap;
    meters.roomSize = params.roomSize;
}

//==============================================================================
void MorvexEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    bus.prepareBlock (busChannels, std::clamp (numChannels, 0, kNumChannels));
    prepareBlock (numSamples);

    // A bypassed block stays exactly as it came; only the meters look at it.
    // A mode chosen meanwhile takes over at once: leaving bypass fades it in.
    if (fades.fullyBypassed())
    {
        fades.snap();
        output.meterBypass (channels, bus.numChannels, numSamples);
    }
    else
        processVoices (channels, numSamples);

    updateMeters();
    motionTime += (double) numSamples / motionSampleRate;
}

void MorvexEngine::prepareBlock (int numSamples) noexcept
{
    // Positions are evaluated once per block at the motion clock's value at
    // its start; the loudspeaker gains then ramp across the block (the
    // particles', in blocks under 256 samples, across a few blocks).
    motion.type = params.motionType;
    motion.speed = std::clamp (params.motionSpeed, 0.002, 4.0);

    // Only the voices that may sound in this block follow their targets: the
    // mode in force and a mode fading out, and the channel voices of the
    // LFEs, which echo in every mode. An idle mode's smoothers do not step,
    // so its targets would wait anyway; a mode whose fade-in begins starts
    // its loudspeaker ramps at their targets, since its level is 0 there.
    // What follows from the parameters alone is worked out again only when
    // they were set since the last block (the processor sets them only when
    // they change).
    const bool changed = parametersChanged;
    parametersChanged = false;
    if (changed)
        output.setTargets (params);
    fades.setTargets (params.bypass, params.mode);
    std::array<bool, SwitchFades::kNumModes> live {};
    for (int m = 0; m < SwitchFades::kNumModes; ++m)
        live[(std::size_t) m] = snapPending || fades.modeLive (m);   // the first block puts every voice at its targets
    std::uint32_t lfeVoices = 0;
    for (int k = 0; k < numLfe; ++k)
        lfeVoices |= 1u << lfeChannels[k];
    channelVoices.setTargets (params, sampleRate, live[0] ? ~0u : lfeVoices, changed);
    taps.setTargets (params, sampleRate, motion, motionTime, panner, numSamples, meters.tapDelayMs, live[1],
                     live[1] && ! modeWasLive[1], changed);
    if (live[2])
        particles.setTargets (params, sampleRate, motion, motionTime, panner, numSamples, ! modeWasLive[2]);
    modeWasLive = live;

    // The first block after prepare starts exactly at its targets, readers
    // included, so that nothing glides or crossfades in from the initial state.
    if (snapPending)
    {
        channelVoices.snap();
        taps.snap();
        particles.snap();
        output.snap();
        fades.snap();
    }
    snapPending = false;
}

void MorvexEngine::processVoices (float* const* channels, int numSamples) noexcept
{
    const int numChannels = bus.numChannels;
    const bool dopplerFree = params.dopplerFree;
    // Each LFE gets its own echo from its own channel voice unless it is
    // bypassed, in every mode; the panner never gives it any tap or particle.
    int lfes[kNumChannels];
    int numLfes = 0;
    std::uint32_t lfeMask = 0;
    for (int k = 0; k < numLfe; ++k)
        if (lfeChannels[k] < numChannels)
        {
            lfes[numLfes++] = lfeChannels[k];
            lfeMask |= 1u << lfeChannels[k];
        }
    const bool lfeEcho = numLfes > 0 && ! params.lfeBypass;
    const std::uint32_t lfeThrough = params.lfeBypass ? lfeMask : 0u;

    // The channel voices of CHANNELS mode: every bus channel but an echoing LFE.
    int channelList[kNumChannels];
    int numListed = 0;
    for (int c = 0; c < numChannels; ++c)
        if (! (lfeEcho && (lfeMask >> c & 1u) != 0))
            channelList[numListed++] = c;

    bool tapsRan = false, particlesRan = false;

    // Each pass handles up to kChunk samples of every channel: inputs, the
    // shared gain glides and fades, the voices, then the output stage. Within
    // CHANNELS mode the channels are independent, so this order gives exactly
    // the results of running all channels sample by sample, while each inner
    // loop stays on one delay line and one set of states. The channel voices
    // write their channels' wet signal; taps and particles add to it.
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);
        bus.readInputs (channels, start, n);
        output.stepGains (n);
        fades.step (n);

        const bool channelsRun = fades.modeRunning (0);
        if (! channelsRun || numListed + (lfeEcho ? numLfes : 0) < numChannels)
            bus.clearWet (n);
        if (lfeEcho)
            channelVoices.run (lfes, numLfes, bus, dopplerFree, n, fades.sharedFeed());
        if (channelsRun)
            channelVoices.run (channelList, numListed, bus, dopplerFree, n, fades.modeFeed (0), fades.modeLevel (0));
        if (fades.modeRunning (1))
        {
            taps.run (params, bus, n, fades.modeFeed (1), fades.modeLevel (1));
            tapsRan = true;
        }
        if (fades.modeRunning (2))
        {
            particles.run (bus, dopplerFree, n, fades.modeFeed (2), fades.modeLevel (2));
            particlesRan = true;
        }

        output.run (bus, channels, lfeThrough, start, n, fades.bypassShare());
    }

    if (tapsRan)
        taps.finishBlock();
    if (particlesRan)
        particles.finishBlock();
}

//==============================================================================
void MorvexEngine::updateMeters() noexcept
{
    meters.motionTime = motionTime;
    output.takeMeters (meters);

    meters.dryWet = (float) std::clamp (params.dryWet, 0.0, 100.0);
    meters.activeTaps = (int) std::count_if (params.taps.begin(), params.taps.end(), [] (const TapParameters& t) { return t.on; });
    meters.particleCount = std::clamp (particles.getField().getCount(), 0, kMaxParticles);
    meters.sampleRate = sampleRate;
    meters.mode = params.mode;
    meters.kill = params.kill;
    meters.bypass = params.bypass;
    meters.tempoBpm = effectiveTempo (tempoInUse (params));
}

} // namespace tnmx

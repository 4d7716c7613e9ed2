/*
 * Turns the host's raw floats into the snapshot the engine reads, and adjusts snapshots that
 * already exist. The conversion sends each float through a small reader that returns either the
 * converted value or the field's default. A second pass makes the same substitution on finished
 * records, and a last helper spreads one channel's time over the others. Continuous values are
 * only checked for being finite, so out-of-range numbers pass on to the engine; clamping is kept
 * for integer choices. Nothing here holds state between calls.
 */
#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    // Each reader takes the field's default for a value that is not finite:
    // std::clamp and friends would let a NaN straight through.
    double plain (float raw, double fallback)
    {
        return std::isfinite (raw) ? (double) raw : fallback;
    }

    // The fallback comes from the snapshot's defaults and is already a fraction, so only the raw
    // value is scaled: 35 gives 0.35, and a NaN gives the fallback unchanged.
    double fraction (float raw, double fallback)
    {
        return std::isfinite (raw) ? (double) raw * 0.01 : fallback;
    }

    // Exactly 0.5 reads as off. NaN compares false with everything, so without the finite test a
    // bad value would switch off fields that default to on, such as lfeBypass.
    bool onOff (float raw, bool fallback)
    {
        return std::isfinite (raw) ? raw > 0.5f : fallback;
    }

    // The cast rounds towards zero, so 2.9 gives 2 and -0.9 gives 0.
    int truncated (float raw, int fallback)
    {
        if (! std::isfinite (raw))
            return fallback;
        // Bounded first: converting a float beyond int's range is undefined.
        return (int) std::clamp (raw, -1.0e9f, 1.0e9f);
    }

    int truncatedIn (float raw, int fallback, int low, int high)
    {
        return std::clamp (truncated (raw, fallback), low, high);
    }
} // namespace

EngineParameters toEngineParameters (const RawParameters& raw)
{
    using R = RawParameters;
    // Default-constructed records supply the fallbacks, so the defaults are stated once, in the
    // structs' initialisers.
    const EngineParameters d;
    // hostBpm has no raw counterpart and leaves here as 0, meaning no host tempo, until the caller
    // sets it.
    EngineParameters p;

    const auto& g = raw.global;
    p.mode = truncatedIn (g[R::mode], d.mode, 0, 2);
    p.dopplerFree = onOff (g[R::dopplerFree], d.dopplerFree);
    p.wallSnap = onOff (g[R::wallSnap], d.wallSnap);
    p.roomSize = plain (g[R::roomSize], d.roomSize);
    // Only the flag is copied. The channel times stay as they were sent until applyLinkAll runs.
    p.linkAll = onOff (g[R::linkAll], d.linkAll);
    p.lfeBypass = onOff (g[R::lfeBypass], d.lfeBypass);
    p.motionType = truncatedIn (g[R::motionType], d.motionType, 0, 5);
    p.motionSpeed = plain (g[R::motionSpeed], d.motionSpeed);
    p.tempoSync = onOff (g[R::tempoSync], d.tempoSync);
    p.bpm = plain (g[R::bpm], d.bpm);
    p.swing = plain (g[R::swing], d.swing);
    // Stays in percent, as swing does, while airAmount below becomes a fraction.
    p.dryWet = plain (g[R::dryWet], d.dryWet);
    p.outputGain = plain (g[R::outputGain], d.outputGain);
    p.kill = onOff (g[R::kill], d.kill);
    p.bypass = onOff (g[R::bypass], d.bypass);
    p.airAmount = fraction (g[R::airAmount], d.airAmount);
    p.lowCut = plain (g[R::lowCut], d.lowCut);
    p.highCut = plain (g[R::highCut], d.highCut);

    for (std::size_t c = 0; c < p.channels.size(); ++c)
    {
        const auto& v = raw.channels[c];
        const ChannelParameters cd;
        auto& ch = p.channels[c];
        ch.time = plain (v[chTime], cd.time);
        ch.gain = plain (v[chGain], cd.gain);
        ch.feedback = fraction (v[chFeedback], cd.feedback);
        // Not limited to the division list here: anything within a thousand million either way can
        // come out, so it must be clamped before it indexes a table.
        ch.division = truncated (v[chDivision], cd.division);
        ch.timing = truncatedIn (v[chTiming], cd.timing, 0, 2);
        ch.active = onOff (v[chActive], cd.active);
    }

    for (std::size_t j = 0; j < p.taps.size(); ++j)
    {
        const auto& v = raw.taps[j];
        const TapParameters td;
        auto& tap = p.taps[j];
        tap.on = onOff (v[tapOn], td.on);
        tap.routing = truncated (v[tapRouting], td.routing);
        tap.time = plain (v[tapTime], td.time);
        tap.division = truncated (v[tapDivision], td.division);
        tap.timing = truncatedIn (v[tapTiming], td.timing, 0, 2);
        tap.gain = plain (v[tapGain], td.gain);
        tap.feedback = fraction (v[tapFeedback], td.feedback);
        tap.azimuth = plain (v[tapAzimuth], td.azimuth);
        tap.elevation = plain (v[tapElevation], td.elevation);
        tap.distance = fraction (v[tapDistance], td.distance);
    }

    const auto& v = raw.particles;
    const auto& pd = d.particles;
    auto& pp = p.particles;
    pp.count = truncatedIn (v[R::particleCount], pd.count, 1, 100);
    pp.pattern = truncatedIn (v[R::particlePattern], pd.pattern, 0, 3);
    // Truncation comes before the test, so 0.7 gives 0 while 1 and 5 both give 1; negative values
    // give 0.
    pp.distribution = std::isfinite (v[R::particleDistribution])
                          ? (truncated (v[R::particleDistribution], 0) > 0 ? 1 : 0)
                          : pd.distribution;
    pp.time = plain (v[R::particleTime], pd.time);
    pp.gain = plain (v[R::particleGain], pd.gain);
    pp.feedback = fraction (v[R::particleFeedback], pd.feedback);
    pp.azimuth = plain (v[R::particleAzimuth], pd.azimuth);
    pp.elevation = plain (v[R::particleElevation], pd.elevation);
    pp.timeDiv = fraction (v[R::particleTimeDiv], pd.timeDiv);
    pp.gainDiv = plain (v[R::particleGainDiv], pd.gainDiv);
    pp.panDiv = plain (v[R::particlePanDiv], pd.panDiv);
    pp.distance = fraction (v[R::particleDistance], pd.distance);

    return p;
}

namespace
{
    void keepFinite (double& value, double fallback) noexcept
    {
        if (! std::isfinite (value))
            value = fallback;
    }
} // namespace

// Covers the double fields only, since int and bool cannot hold a NaN. Each is named by hand, so a
// new double field needs its own line here.
void replaceNonFinite (EngineParameters& p) noexcept
{
    const EngineParameters d;
    keepFinite (p.roomSize, d.roomSize);
    keepFinite (p.motionSpeed, d.motionSpeed);
    keepFinite (p.bpm, d.bpm);
    keepFinite (p.swing, d.swing);
    keepFinite (p.dryWet, d.dryWet);
    keepFinite (p.outputGain, d.outputGain);
    keepFinite (p.airAmount, d.airAmount);
    keepFinite (p.lowCut, d.lowCut);
    keepFinite (p.highCut, d.highCut);
    keepFinite (p.hostBpm, d.hostBpm);

    const ChannelParameters cd;
    for (auto& ch : p.channels)
    {
        keepFinite (ch.time, cd.time);
        keepFinite (ch.gain, cd.gain);
        keepFinite (ch.feedback, cd.feedback);
    }

    const TapParameters td;
    for (auto& tap : p.taps)
    {
        keepFinite (tap.time, td.time);
        keepFinite (tap.gain, td.gain);
        keepFinite (tap.feedback, td.feedback);
        keepFinite (tap.azimuth, td.azimuth);
        keepFinite (tap.elevation, td.elevation);
        keepFinite (tap.distance, td.distance);
    }

    const auto& pd = d.particles;
    auto& pp = p.particles;
    keepFinite (pp.time, pd.time);
    keepFinite (pp.gain, pd.gain);
    keepFinite (pp.feedback, pd.feedback);
    keepFinite (pp.azimuth, pd.azimuth);
    keepFinite (pp.elevation, pd.elevation);
    keepFinite (pp.timeDiv, pd.timeDiv);
    keepFinite (pp.gainDiv, pd.gainDiv);
    keepFinite (pp.panDiv, pd.panDiv);
    keepFinite (pp.distance, pd.distance);
}

// Does not look at linkAll, so the caller decides when to link. Channel 4 is overwritten too, and
// the earlier times are lost from this record.
void applyLinkAll (EngineParameters& params)
{
    for (std::size_t c = 1; c < params.channels.size(); ++c)
        params.channels[c].time = params.channels[0].time;
}

} // namespace tnmx

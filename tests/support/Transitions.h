#pragma once

// The switching cases shared by the processor and renderer tests: echoes
// ringing at full level in every mode, a parameter switched at a block
// boundary as host automation switches it, and the largest sample-to-sample
// step of the output around the switch compared with the ringing's own.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tnmx::test
{

/** A parameter set to a value (in its text form for the renderer) at a time. */
struct TimedChange
{
    double seconds;
    const char* id;
    float value;
    const char* text;
};

struct SwitchCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> start;   ///< besides the ringing set-up
    std::vector<TimedChange> changes;                   ///< the last one is the switch under test
};

/** Seconds: the echoes ring from kRingingFrom; an earlier change (so that the
    incoming state has rung before), the switch under test, and the end of
    the render. After each change every delay passes it three times, so a
    click in what was written into a line would be heard too. */
inline constexpr double kRingingFrom = 0.3;
inline constexpr double kEarlierAt = 0.52;
inline constexpr double kSwitchAt = 1.0;
inline constexpr double kRenderSeconds = 1.6;

/** Largest step allowed from kRingingFrom on, as a multiple of the ringing's
    own: the largest step of any of the settings the case goes through,
    ringing without a switch over the same time. A crossfade between
    two signals whose steps are each at most S steps by at most S plus the
    fade's slope times their difference (a few hundredths of S here), so 2
    leaves room to spare; a switch within one sample jumps by the whole echo
    level, ten to sixty times the ringing's step with this 233 Hz signal. */
inline constexpr double kStepBound = 2.0;

/** The echoes of every mode ringing: short delays, 70 % feedback, 0 dB, half wet. */
inline std::vector<std::pair<const char*, float>> ringingSetUp()
{
    return { { "dryWet", 50.0f }, { "airAmount", 0.0f }, { "lowCut", 20.0f }, { "highCut", 20000.0f },
             { "ch1Time", 150.0f }, { "ch2Time", 190.0f }, { "ch1Gain", 0.0f }, { "ch2Gain", 0.0f },
             { "ch1Feedback", 70.0f }, { "ch2Feedback", 70.0f },
             { "tap1Time", 110.0f }, { "tap2Time", 140.0f }, { "tap3Time", 170.0f }, { "tap4Time", 200.0f },
             { "tap1Feedback", 70.0f }, { "tap2Feedback", 70.0f }, { "tap3Feedback", 70.0f }, { "tap4Feedback", 70.0f },
             { "tap1Gain", 0.0f }, { "tap2Gain", 0.0f }, { "tap3Gain", 0.0f }, { "tap4Gain", 0.0f },
             { "particleCount", 100.0f }, { "particleTime", 120.0f }, { "particleFeedback", 70.0f },
             { "particleGain", 0.0f } };
}

inline const char* modeName (int mode)
{
    return mode == 0 ? "CHANNELS" : (mode == 1 ? "TAPS" : "PARTICLES");
}

/** Bypass on and off, every change of mode (and one made while bypassed), the
    particle count 100 -> 1 -> 100, and a tap switched off. */
inline std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases {
        { "BypassOn", {}, { { kSwitchAt, "bypass", 1.0f, "on" } } },
        { "BypassOff", {}, { { kEarlierAt, "bypass", 1.0f, "on" }, { kSwitchAt, "bypass", 0.0f, "off" } } },
        // A mode chosen while bypassed comes in with the end of the bypass.
        { "ModeWhileBypassed", { { "mode", 1.0f } },
          { { kEarlierAt, "bypass", 1.0f, "on" }, { 0.75, "mode", 2.0f, "PARTICLES" }, { kSwitchAt, "bypass", 0.0f, "off" } } },
        { "ParticleCount100To1", { { "mode", 2.0f } }, { { kSwitchAt, "particleCount", 1.0f, "1" } } },
        { "ParticleCount1To100", { { "mode", 2.0f } },
          { { kEarlierAt, "particleCount", 1.0f, "1" }, { kSwitchAt, "particleCount", 100.0f, "100" } } },
        { "TapOff", { { "mode", 1.0f } }, { { kSwitchAt, "tap1On", 0.0f, "off" } } },
    };

    // The incoming mode has run before, so its echoes come back ringing.
    static const char* const names[3][3] { { "", "ChannelsToTaps", "ChannelsToParticles" },
                                            { "TapsToChannels", "", "TapsToParticles" },
                                            { "ParticlesToChannels", "ParticlesToTaps", "" } };
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            if (from != to)
                cases.push_back ({ names[from][to], { { "mode", (float) to } },
                                   { { kEarlierAt, "mode", (float) from, modeName (from) },
                                     { kSwitchAt, "mode", (float) to, modeName (to) } } });
    return cases;
}

/** Test names show the case by its name. */
inline void PrintTo (const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Each of the settings the case goes through, from the start, without a switch. */
inline std::vector<SwitchCase> steadyStates (const SwitchCase& c)
{
    std::vector<SwitchCase> states { { c.name, c.start, {} } };
    for (const auto& change : c.changes)
    {
        auto next = states.back();
        next.start.emplace_back (change.id, change.value);
        states.push_back (next);
    }
    return states;
}

/** The input: a 233 Hz sine at 0.4 on every channel, all the way through. */
inline std::vector<std::vector<float>> ringingInput (int channels, double rate)
{
    const int length = (int) std::lround (kRenderSeconds * rate);
    std::vector<std::vector<float>> x ((std::size_t) channels, std::vector<float> ((std::size_t) length));
    for (auto& channel : x)
        for (int i = 0; i < length; ++i)
            channel[(std::size_t) i] = (float) (0.4 * std::sin (2.0 * 3.14159265358979 * 233.0 * i / rate));
    return x;
}

/** Largest |y[i] - y[i - 1]| of any channel over samples [from, to). */
template <typename Signal>
double largestStep (const Signal& y, int from, int to)
{
    double step = 0.0;
    for (const auto& channel : y)
        for (int i = std::max (from, 1); i < std::min (to, (int) channel.size()); ++i)
            step = std::max (step, (double) std::abs (channel[(std::size_t) i] - channel[(std::size_t) i - 1]));
    return step;
}

/** The first sample of the block that holds `seconds`. */
inline int blockStart (double seconds, double rate, int block)
{
    return (int) std::floor (seconds * rate) / block * block;
}

/** The samples [first, second) in which the case is bypassed with its fade
    over (about 10 ms, 11 allowed), so that the output must be the input bit
    for bit; empty for the cases that do not bypass. */
inline std::pair<int, int> bypassedSamples (const SwitchCase& c, int block, double rate, int length)
{
    const int fade = (int) std::ceil (0.011 * rate);
    const auto name = std::string (c.name);
    if (name == "BypassOn")
        return { blockStart (kSwitchAt, rate, block) + fade, length };
    if (name == "BypassOff")
        return { blockStart (kEarlierAt, rate, block) + fade, blockStart (kSwitchAt, rate, block) };
    return { 0, 0 };
}

} // namespace tnmx::test

#pragma once

#include "engine/ChannelLayout.h"
#include "engine/EngineParameters.h"
#include "engine/ParticleField.h"

namespace tnmx
{

/** Longest tail the plug-in reports, in seconds. */
inline constexpr double kMaxTailSeconds = 300.0;

/** The longest tail any settings can ask for: the longest delay (5 s) at the
    strongest feedback (95 %), which rings past kMaxTailSeconds already at unity
    gain; so kMaxTailSeconds. The tail to report to a host that reads it once,
    when it activates the plug-in. Any thread. */
double longestEchoTailSeconds() noexcept;

/** Seconds from the end of the input until the longest-ringing voice of the
    current mode has fallen below -60 dB of the input level: its delay, plus
    one delay for every repeat its feedback still carries above that level.
    Voices that are off or silent do not count; the first echo is taken at the
    voice's own gain (a tap's distance loss is left out, which only lengthens
    the estimate). `cloud` is the particle cloud of `params`; `bus` the output
    bus as the engine sees it (its LFEs follow the LFE rule wherever they are).
    At most kMaxTailSeconds. Any thread; allocates nothing. */
double echoTailSeconds (const EngineParameters& params, const ParticleField& cloud, const BusChannels& bus) noexcept;

} // namespace tnmx

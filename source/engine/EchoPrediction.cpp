/*
 * Works out the echoes of a click from the parameters, without running audio through the voices.
 * Each voice's line starts as one sample; a pass reads it through an interpolation kernel, keeps
 * the result as output, and feeds it back through the air filter as the line of the next pass. The
 * outputs gather as segments per loudspeaker, which are then mixed, filtered and searched with
 * `findEchoes`. Particle echoes are finally grouped by loudspeaker and pass, and that step also
 * estimates passes the work budget did not cover, so it must come after the search.
 */
#include "engine/EchoPrediction.h"

#include "engine/DelayLine.h"
#include "engine/DelayTime.h"
#include "engine/Filters.h"
#include "engine/Motion.h"
#include "engine/OutputStage.h"
#include "engine/Panner3D.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace tnmx
{

namespace
{
    /** Below this share of the floor a pass is not followed further: echoes
        that quiet cannot lift a neighbour's peak by a hundredth of a dB. */
    constexpr double kFollowBelowFloor = 0.05;

    /** A stretch of signal: `values[i]` at sample `start + i`. */
    struct Signal
    {
        // May lie anywhere after the click: storing the offset spares the silence before the first
        // value, which can be seconds long.
        int start = 0;
        std::vector<double> values;

        // The largest magnitude, 0 for an empty signal; the tests that end the feedback passes
        // rest on it.
        double peak() const noexcept
        {
            double m = 0.0;
            for (const double v : values)
                m = std::max (m, std::abs (v));
            return m;
        }
    };

    /** The four-point cubic read of a delay line at `delaySamples`, as a filter:
        weights[k] at `first + k` samples of delay (DelayLine::readAt). */
    struct ReadKernel
    {
        int first = 1;
        int taps = 1;
        std::array<double, 4> weights {};
    };

    // Turns a fractional delay into two to four sample offsets and their weights. For 100.25
    // samples, `whole` is 101 and the fraction 0.75, so `first` is 99 and the weights d, c, b, a
    // apply at 99, 100, 101 and 102 samples of delay.
    ReadKernel readKernel (double delaySamples) noexcept
    {
        const double d = std::max (1.0, delaySamples);
        const double whole = std::ceil (d);
        const auto w = DelayLine::cubicWeights (whole - d);
        const int n = (int) whole;
        ReadKernel k;
        // For a delay of 1.5, `whole` is 2 and four points would start at a delay of 0, a sample
        // the voice has yet to write. The weight d is therefore added to c at 1 sample, with b at
        // 2 and a at 3.
        if (d < 2.0)
        {
            // The fourth point is the newest sample again (see readAt).
            k.first = n - 1;
            k.taps = 3;
            k.weights = { w.c + w.d, w.b, w.a, 0.0 };
        }
        else
        {
            k.first = n - 2;
            k.taps = 4;
            k.weights = { w.d, w.c, w.b, w.a };
        }
        return k;
    }

    /** `x` read through kernel `k`. */
    Signal readThrough (const Signal& x, const ReadKernel& k)
    {
        // A plain convolution: the start moves by the kernel's first delay and the length grows by
        // `taps` - 1. One sample read through four taps becomes four values, and those four become
        // seven on the next read.
        Signal y;
        y.start = x.start + k.first;
        y.values.assign (x.values.size() + (std::size_t) k.taps - 1, 0.0);
        for (std::size_t i = 0; i < x.values.size(); ++i)
        {
            const double v = x.values[i];
            if (v == 0.0)
                continue;
            for (int t = 0; t < k.taps; ++t)
                y.values[i + (std::size_t) t] += k.weights[(std::size_t) t] * v;
        }
        return y;
    }

    /** What a voice writes back into its line from its read `y`: `feedback`
        times the read through the air filter (when on), stored as float.
        The filter's ringing is kept until it no longer counts. */
    Signal fedBack (const Signal& y, double feedback, const AirFilter& airIn)
    {
        // The start stays that of `y`, because a voice writes its feedback at the very sample it
        // reads; the delay between passes comes from the next read alone.
        Signal line;
        line.start = y.start;
        line.values.reserve (y.values.size() + 64);
        AirFilter air = airIn;
        // Passes are worked out one by one and summed later, so each begins with a quiet filter,
        // not with the ringing of another pass.
        air.reset();
        const double peak = y.peak();
        for (std::size_t i = 0;; ++i)
        {
            const double x = i < y.values.size() ? y.values[i] : 0.0;
            const double v = air.process (x);
            // Once the input has run out, zeros go in until the ringing falls to 1e-12 of the
            // input's peak. With the filter off the loop ends right at the input's end, and a
            // silent input, whose peak is 0, stops there too.
            if (i >= y.values.size() && (! air.enabled || std::abs (v) <= 1.0e-12 * peak))
                break;
            // Rounding to float and back repeats the precision the line stores its samples with.
            line.values.push_back ((double) (float) (feedback * v));
        }
        return line;
    }

    /** One stretch of the response on one loudspeaker: `scale` x `signal`. */
    struct Segment
    {
        int channel = 0;
        // Not owned: it points into `Response::signals`, so a segment must not outlive the
        // response it belongs to.
        const Signal* signal = nullptr;
        double scale = 1.0;
        EchoSource source;

        int start() const noexcept { return signal->start; }
        int end() const noexcept { return signal->start + (int) signal->values.size(); }
        // Samples outside the stretch read as 0, so a caller may ask for any position without
        // checking the bounds first.
        double at (int sample) const noexcept
        {
            const int i = sample - signal->start;
            return i >= 0 && i < (int) signal->values.size() ? scale * signal->values[(std::size_t) i] : 0.0;
        }
    };

    // Everything the voices play, before mixing. The signals are owned here and the segments refer
    // to them, so one read can serve several loudspeakers at different scales without being
    // copied. A copy of this struct would still have segments pointing into the original.
    struct Response
    {
        std::deque<Signal> signals;   // stable addresses for the segments
        std::vector<Segment> segments;
        int lastSample = 0;           // the response's end

        // The pointer may be written through after further calls; the cloud relies on this when it
        // reserves one buffer per loudspeaker first and fills them all afterwards.
        Signal* keep (Signal s)
        {
            signals.push_back (std::move (s));
            return &signals.back();
        }

        // Drops what cannot be heard or begins at or after the end of the response. A signal that
        // begins earlier but runs past the end is kept whole and cut when the stretches are mixed.
        void add (int channel, const Signal* s, double scale, EchoSource source)
        {
            if (scale == 0.0 || s->values.empty() || s->start >= lastSample)
                return;
            segments.push_back ({ channel, s, scale, source });
        }
    };

    /** A delay voice with feedback (a channel or a tap): its echoes, pass by
        pass, each `gains[c]` x the read on loudspeaker c, until they fall below
        what can count. */
    void addDelayVoice (Response& r, double input, double delaySamples, double gain, double feedback, const AirFilter& air,
                        const std::array<double, kNumChannels>& gains, double reach, EchoSource source)
    {
        // The largest pan gain decides when to stop, since the passes must go on while even one
        // loudspeaker could still receive something that counts.
        double loudest = 0.0;
        for (const double g : gains)
            loudest = std::max (loudest, std::abs (g));
        if (input == 0.0 || gain == 0.0 || loudest == 0.0)
            return;

        const auto kernel = readKernel (delaySamples);
        const double floorGain = std::pow (10.0, kEchoFloorDb / 20.0);
        Signal line;
        // The click as the line holds it: one float value at sample 0.
        line.values = { (double) (float) input };

        for (int pass = 1;; ++pass)
        {
            // Kept before it is tested, so that the segments and the feedback step below can both
            // refer to the same stored read.
            const auto* read = r.keep (readThrough (line, kernel));
            if (read->start >= r.lastSample)
                break;
            source.pass = pass;
            for (int c = 0; c < kNumChannels; ++c)
                r.add (c, read, gain * gains[(std::size_t) c], source);

            // The left side estimates the peak of the next pass at the output. The limit is 0.05 x
            // 0.001 = 0.00005; with a feedback of 0.5, all other factors at 1 and no loss from air
            // or interpolation, the passes end after the 15th, as 0.5 to the 15th is about
            // 0.00003.
            if (! (feedback > 0.0) || read->peak() * std::abs (gain) * loudest * reach * feedback < kFollowBelowFloor * floorGain)
                break;
            line = fedBack (*read, feedback, air);
        }
    }

    /** What the cloud's passes left out: the passes after `lastPass` that
        would still reach the floor, each on every loudspeaker the last one
        reached, spread over the delays it can take and `ratio` quieter than
        the pass before. */
    struct LeftOut
    {
        int lastPass = 0, passes = 0;
        double shortestMs = 0.0, longestMs = 0.0, ratio = 0.0;   ///< each pass's peaks to the last's
    };

    /** The particle cloud: every particle reads the one line, which takes back
        the sum of their reads. Each pass through the line is worked out whole,
        particle by particle, from the pass before, while the work stays
        within `budget` multiply-adds. */
    LeftOut addCloud (Response& r, const EngineParameters& params, const ParticleField& field, const Panner3D& panner,
                      double input, double sampleRate, double maxDelay, const VoicePlaces& places, double reach, double budget)
    {
        // At least one particle, because the count is divided by and sizes the reader list.
        const int count = std::clamp (field.getCount(), 1, kMaxParticles);
        // What one particle does to a sample of the line. The loudspeakers it reaches are packed
        // at the front of `channels` and `pans`, so the inner loop runs over `numPans` entries and
        // never visits silent ones.
        struct Reader
        {
            ReadKernel kernel;
            double gain = 0.0;
            int numPans = 0;
            std::array<int, kNumChannels> channels {};
            std::array<double, kNumChannels> pans {};
        };
        std::vector<Reader> readers ((std::size_t) count);
        double gainSum = 0.0, loudestPan = 0.0, work = 0.0;
        double shortestMs = 1.0e30, longestMs = 0.0;
        int firstMin = 1 << 30, lastMax = 0;
        std::array<bool, kNumChannels> reached {};
        for (int k = 0; k < count; ++k)
        {
            auto& p = readers[(std::size_t) k];
            const double delay = delayTargetSamples (field[k].timeMs, sampleRate, maxDelay);
            shortestMs = std::min (shortestMs, 1000.0 * delay / sampleRate);
            longestMs = std::max (longestMs, 1000.0 * delay / sampleRate);
            p.kernel = readKernel (delay);
            p.gain = levelToGain (field[k].gainDb);
            gainSum += p.gain;
            float g[kNumChannels] {};
            panner.computeGains (places.particleAzimuthDeg[(std::size_t) k], places.particleElevationDeg[(std::size_t) k], g);
            for (int c = 0; c < kNumChannels; ++c)
                if (g[c] != 0.0f && p.gain != 0.0)
                {
                    p.channels[(std::size_t) p.numPans] = c;
                    p.pans[(std::size_t) p.numPans++] = (double) g[c];
                    loudestPan = std::max (loudestPan, std::abs ((double) g[c]) * p.gain);
                    reached[(std::size_t) c] = true;
                }
            // The earliest and latest points any particle reads. They give all the particles one
            // common time frame, in which each only needs an offset.
            firstMin = std::min (firstMin, p.kernel.first);
            lastMax = std::max (lastMax, p.kernel.first + p.kernel.taps - 1);
            // Multiply-adds per non-zero sample of the line: each tap adds once to the shared sum
            // and once to each loudspeaker reached. Four taps and three loudspeakers make 16.
            work += (double) p.kernel.taps * (1 + p.numPans);
        }
        LeftOut left;
        if (input == 0.0 || loudestPan == 0.0)
            return left;

        const auto& pp = params.particles;
        // The line takes back the sum of all the reads, so the feedback is divided by the sum of
        // their gains to keep the loop gain at the setting. With 100 particles at a gain of 0.5
        // the sum is 50 and a setting of 0.8 becomes 0.016. A sum below 1 leaves the setting as it
        // is.
        const double feedback = std::clamp (pp.feedback, 0.0, 0.95) / std::max (1.0, gainSum);
        // The undivided setting, used to estimate how the level falls from pass to pass.
        const double fedShare = std::clamp (pp.feedback, 0.0, 0.95);
        AirFilter air;
        air.prepare (sampleRate);
        air.update (tapAirAmount (pp.distance, params.airAmount, pp.feedback));
        const double floorGain = std::pow (10.0, kEchoFloorDb / 20.0);

        Signal line;
        line.values = { (double) (float) input };
        double spent = 0.0, previousLoudest = 0.0, ratio = fedShare;
        std::vector<int> held;

        for (int pass = 1;; ++pass)
        {
            // Even the earliest particle would now read past the end of the response, so the cloud
            // is complete and `left` still says that nothing was left out.
            if (line.start + firstMin >= r.lastSample)
                return left;

            // Only the samples of the line that hold something are read.
            held.clear();
            for (int i = 0; i < (int) line.values.size(); ++i)
                if (line.values[(std::size_t) i] != 0.0)
                    held.push_back (i);

            // The cost is known before any work is done, so a pass is either worked out whole or
            // not at all, and the results never hold part of a pass.
            const double cost = (double) held.size() * work;
            if (spent + cost > budget)
            {
                // The passes from here on that would reach the floor, each
                // `ratio` quieter than the one before.
                int passes = 0;
                // With a level of 0.01 after `reach` and a ratio of 0.5, the estimate starts at
                // 0.02 and halves nine times before it is under 0.00005, giving nine passes. The
                // cap of 64 is needed because the ratio can be 1, at which the level would never
                // fall.
                for (double level = previousLoudest * reach * ratio * 4.0; level > kFollowBelowFloor * floorGain && passes < 64;
                     level *= ratio)
                    ++passes;
                // `pass` was not worked out, so the last complete one is the one before. If the
                // very first pass is over the budget, `previousLoudest` is still 0 and no passes
                // are counted.
                left = { pass - 1, passes, shortestMs, longestMs, ratio };
                return left;
            }
            spent += cost;

            // The highest index written is the line's last index plus `lastMax - firstMin`, which
            // this length covers for every particle.
            const int length = (int) line.values.size() + lastMax - firstMin + 1;
            Signal sum;
            sum.start = line.start + firstMin;
            sum.values.assign ((std::size_t) length, 0.0);
            std::array<Signal*, kNumChannels> out {};
            for (int c = 0; c < kNumChannels; ++c)
                if (reached[(std::size_t) c])
                {
                    Signal s;
                    s.start = sum.start;
                    s.values.assign ((std::size_t) length, 0.0);
                    out[(std::size_t) c] = r.keep (std::move (s));
                }

            for (const auto& p : readers)
            {
                // Places this particle's first tap in the common frame: with `firstMin` at 99 and
                // a kernel starting at 498, its reads land 399 values further on.
                const int offset = p.kernel.first - firstMin;
                std::array<double*, kNumChannels> to {};
                for (int j = 0; j < p.numPans; ++j)
                    to[(std::size_t) j] = out[(std::size_t) p.channels[(std::size_t) j]]->values.data() + offset;
                // The sum holds the reads with their gain but without panning, since this is what
                // goes back into the line; the panned copies go to the loudspeakers.
                double* s = sum.values.data() + offset;

                for (const int i : held)
                {
                    const double v = p.gain * line.values[(std::size_t) i];
                    for (int t = 0; t < p.kernel.taps; ++t)
                    {
                        const double y = p.kernel.weights[(std::size_t) t] * v;
                        s[i + t] += y;
                        for (int j = 0; j < p.numPans; ++j)
                            to[(std::size_t) j][i + t] += p.pans[(std::size_t) j] * y;
                    }
                }
            }

            double loudest = 0.0;
            for (int c = 0; c < kNumChannels; ++c)
                if (out[(std::size_t) c] != nullptr)
                {
                    // The scale is 1 because the particle gains and pans are already in the
                    // values.
                    r.add (c, out[(std::size_t) c], 1.0, { EchoSource::particles, 0, pass });
                    loudest = std::max (loudest, out[(std::size_t) c]->peak());
                }

            // Each pass carries `feedback` of the one before, spread wider
            // (more so the more particles there are): its peaks fall by about
            // as much from pass to pass as they fell last time; after the
            // first, by `feedback` over the square root of the count.
            ratio = pass == 1 ? fedShare / std::sqrt ((double) count) : loudest / std::max (previousLoudest, 1.0e-300);
            // Overlapping reads can make a pass louder than the one before; without the limit, the
            // estimates would then grow from pass to pass.
            ratio = std::min (ratio, 1.0);
            // The same kind of test as for a single delay voice, but with the measured ratio in
            // place of the feedback and a factor of four as headroom, as peaks from many particles
            // may add up.
            if (! (feedback > 0.0) || loudest * reach * ratio * 4.0 < kFollowBelowFloor * floorGain)
                return left;
            previousLoudest = loudest;
            // `sum` has its particle gains applied already, so only the divided feedback and the
            // air filter are left to do.
            line = fedBack (sum, feedback, air);
            if (line.peak() == 0.0)
                return left;
        }
    }

    /** The echoes of the response, loudspeaker by loudspeaker: the segments
        gathered into stretches that lie apart, each summed, filtered as the
        wet signal is, mixed and searched like a rendered response. */
    void findPredicted (const Response& r, const EngineParameters& params, double sampleRate, EchoPrediction& result)
    {
        const double wet = params.kill ? 0.0 : std::clamp (params.dryWet, 0.0, 100.0) / 100.0;
        const double output = std::pow (10.0, std::min (params.outputGain, 120.0) / 20.0);
        const bool lowCutOn = params.lowCut > kLowCutOffHz, highCutOn = params.highCut < kHighCutOffHz;
        // The same 1 ms that `findEchoes` uses by default; the stretches are kept apart by at
        // least this much, so no peak needs comparing with a neighbouring stretch.
        const int window = std::max (1, (int) std::lround (0.001 * sampleRate));
        // The cuts ring on after an echo; a stretch is followed until they are quiet.
        const int ringing = (int) std::ceil ((lowCutOn ? 0.05 : (highCutOn ? 0.01 : 0.0)) * sampleRate);
        // At 48000 Hz this is 49 samples with both cuts off, and 48 + 1 + 2400 = 2449 with the low
        // cut on, whether or not the high cut is on as well.
        const int margin = window + 1 + ringing;

        std::vector<const Segment*> sorted;
        for (const auto& s : r.segments)
            sorted.push_back (&s);
        // The gathering below needs this order: it walks forward once, ending a stretch at a
        // change of loudspeaker or at a gap.
        std::stable_sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b)
                          { return a->channel != b->channel ? a->channel < b->channel : a->start() < b->start(); });

        std::vector<double> mix;
        std::vector<float> samples;
        for (std::size_t first = 0; first < sorted.size();)
        {
            const int channel = sorted[first]->channel;
            int end = sorted[first]->end();
            std::size_t last = first + 1;
            // With a margin of 49 and a stretch ending at 1000, a segment starting at 1040 joins
            // it and one starting at 1050 opens the next. The end is a maximum because a long
            // segment may outlast those that start after it.
            while (last < sorted.size() && sorted[last]->channel == channel && sorted[last]->start() <= end + margin)
                end = std::max (end, sorted[last++]->end());

            // Begins a little early so that the first peak has silence before it to be compared
            // with, and stops at the response's end.
            const int from = std::max (0, sorted[first]->start() - window - 1);
            const int to = std::min (r.lastSample, end + margin);
            mix.assign ((std::size_t) std::max (0, to - from), 0.0);
            for (std::size_t s = first; s < last; ++s)
            {
                const auto& seg = *sorted[s];
                for (int i = std::max (seg.start(), from); i < std::min (seg.end(), to); ++i)
                    mix[(std::size_t) (i - from)] += seg.at (i);
            }

            // New filters for each stretch: the gap before it is longer than the ringing allowed
            // for, so the previous stretch need not be carried over.
            CutFilter low, high;
            low.prepare (sampleRate);
            low.setCutoff (params.lowCut);
            high.prepare (sampleRate);
            high.setCutoff (params.highCut);
            samples.resize (mix.size());
            for (std::size_t i = 0; i < mix.size(); ++i)
            {
                double v = mix[i];
                if (lowCutOn)
                    v = low.highpass (v);
                if (highCutOn)
                    v = high.lowpass (v);
                // Follows the wet path's order: the cuts, the mix level, the output gain, then the
                // guard. The float result is what `findEchoes` reads.
                samples[i] = (float) guardOutput (v * wet * output);
            }

            const float* rows[] = { samples.data() };
            // A stretch that begins at sample 0 skips that sample, where the click is; elsewhere
            // the first sample is an ordinary one.
            auto found = findEchoes (rows, 1, (int) samples.size(), sampleRate, from == 0 ? 1 : 0);
            for (auto& e : found)
            {
                // The search saw a single row starting at 0, so the loudspeaker, the sample and
                // the time are put back into the terms of the whole response.
                e.channel = channel;
                e.sample += from;
                e.timeMs = 1000.0 * e.sample / sampleRate;

                // The voice that is loudest at the echo's sample made it.
                const Segment* maker = sorted[first];
                // Starting below 0 lets a segment win even where all are 0, as in the ringing
                // after the last one. Between equals, the earliest in the sorted order is kept.
                double most = -1.0;
                for (std::size_t s = first; s < last; ++s)
                    if (const double v = std::abs (sorted[s]->at (e.sample)); v > most)
                    {
                        most = v;
                        maker = sorted[s];
                    }
                result.echoes.push_back (e);
                result.sources.push_back (maker->source);
            }
            first = last;
        }

        // Time order, then loudspeaker order, as findEchoes lists them.
        std::vector<std::size_t> order (result.echoes.size());
        // Sorting indices instead of the echoes keeps the two lists in step: `sources[i]` must go
        // on describing `echoes[i]`.
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b)
                          { return result.echoes[a].sample < result.echoes[b].sample; });
        std::vector<Echo> echoes;
        std::vector<EchoSource> sources;
        for (const auto i : order)
        {
            echoes.push_back (result.echoes[i]);
            sources.push_back (result.sources[i]);
        }
        result.echoes = std::move (echoes);
        result.sources = std::move (sources);
    }

    // Sums up the particle echoes as one entry per loudspeaker and pass, with its time span, level
    // range and count, then adds estimated entries for the passes the budget did not cover.
    void gatherSpreads (EchoPrediction& result, const LeftOut& left)
    {
        for (std::size_t i = 0; i < result.echoes.size(); ++i)
        {
            const auto& e = result.echoes[i];
            const auto& s = result.sources[i];
            if (s.kind != EchoSource::particles)
                continue;
            auto found = std::find_if (result.spreads.begin(), result.spreads.end(), [&] (const EchoSpread& x)
                                       { return x.channel == e.channel && x.pass == s.pass; });
            if (found == result.spreads.end())
            {
                // The first echo of a group supplies both ends of each range; the count starts at
                // 0 because the shared lines below add this echo too.
                result.spreads.push_back ({ e.channel, s.pass, e.timeMs, e.timeMs, e.levelDb, e.levelDb, 0 });
                found = result.spreads.end() - 1;
            }
            found->startMs = std::min (found->startMs, e.timeMs);
            found->endMs = std::max (found->endMs, e.timeMs);
            found->loudestDb = std::max (found->loudestDb, e.levelDb);
            found->quietestDb = std::min (found->quietestDb, e.levelDb);
            ++found->numEchoes;
        }
        // The passes left out: where the last pass worked out reached, later
        // and quieter by the feedback each time.
        const auto worked = result.spreads;
        // Loops over a copy, because the entries appended inside would otherwise invalidate the
        // iteration.
        for (const auto& last : worked)
        {
            // The estimate continues from the last complete pass alone, so a loudspeaker with no
            // echo above the floor in that pass gets no further entries.
            if (last.pass != left.lastPass)
                continue;
            for (int k = 1; k <= left.passes; ++k)
            {
                const int pass = left.lastPass + k;
                // From -30 dB with a ratio of 0.5, the passes come out near -36, -42, -48 and -54
                // dB; the fifth, at about -60.1 dB, is under the floor and ends the loop. The
                // lower limit on the ratio keeps the logarithm finite.
                const double loudest = last.loudestDb + 20.0 * std::log10 (std::max (left.ratio, 1.0e-6)) * k;
                if (loudest <= kEchoFloorDb)
                    break;
                // A pass number is also the number of trips through the line, each taking between
                // the shortest and the longest delay. Pass 3 with delays of 200 to 900 ms spans
                // 600 to 2700 ms. The count stays 0, as no single echoes were found.
                result.spreads.push_back ({ last.channel, pass, pass * left.shortestMs, pass * left.longestMs, loudest,
                                            kEchoFloorDb, 0, true });
            }
        }
        std::stable_sort (result.spreads.begin(), result.spreads.end(), [] (const EchoSpread& a, const EchoSpread& b)
                          { return a.channel != b.channel ? a.channel < b.channel : a.pass < b.pass; });
    }
} // namespace

//==============================================================================
Motion voiceMotion (const EngineParameters& params) noexcept
{
    // As the engine sets its motion up for every block.
    Motion motion;
    motion.type = params.motionType;
    motion.speed = std::clamp (params.motionSpeed, 0.002, 4.0);
    return motion;
}

// The index sets the voice's phase in the motion, so tap 3 and particle 3 share a phase and differ
// only by their own base positions.
void movedVoicePlace (const Motion& motion, int index, double motionTime, double azimuthDeg, double elevationDeg,
                      double& az, double& el) noexcept
{
    motion.movedPosition (spreadPhase (index), motionTime, azimuthDeg, elevationDeg, az, el);
}

// Fills the taps and the particles whatever the mode is. Particle entries beyond the cloud's count
// keep their default values.
VoicePlaces voicePlacesAt (const EngineParameters& params, const ParticleField& cloud, double motionTime) noexcept
{
    const auto motion = voiceMotion (params);
    VoicePlaces places;
    for (int t = 0; t < kNumTaps; ++t)
    {
        const auto& tap = params.taps[(std::size_t) t];
        movedVoicePlace (motion, t, motionTime, tap.azimuth, tap.elevation, places.tapAzimuthDeg[(std::size_t) t],
                         places.tapElevationDeg[(std::size_t) t]);
    }
    for (int k = 0; k < std::min (cloud.getCount(), kMaxParticles); ++k)
        movedVoicePlace (motion, k, motionTime, cloud[k].azimuthDeg, cloud[k].elevationDeg,
                         places.particleAzimuthDeg[(std::size_t) k], places.particleElevationDeg[(std::size_t) k]);
    return places;
}

EchoPrediction predictEchoes (const EngineParameters& snapshot, const BusChannels& bus, double rate,
                              const VoicePlaces* givenPlaces, double cloudWork)
{
    EchoPrediction result;
    // Works on a copy, because the cleaning and linking below rewrite parameters and the caller's
    // snapshot must stay as it was.
    auto params = snapshot;
    // Comes before the linking and the clamps, since `std::clamp` would let a NaN through.
    replaceNonFinite (params);
    if (params.linkAll)
        applyLinkAll (params);

    const double sampleRate = rate > 0.0 ? rate : 48000.0;
    const int numChannels = std::clamp (bus.numChannels, 0, kNumChannels);
    if (params.bypass || numChannels == 0)
        return result;

    const double maxDelay = (double) (delayLineLength (sampleRate) - 4);
    const double wet = params.kill ? 0.0 : std::clamp (params.dryWet, 0.0, 100.0) / 100.0;
    // The gain from a voice to the output, used to judge what can still reach the floor: 50 % wet
    // at -6 dB gives about 0.25. When it is 0 nothing can be heard, and the result stays empty.
    const double reach = wet * std::pow (10.0, std::min (params.outputGain, 120.0) / 20.0);
    if (! (reach > 0.0))
        return result;

    ParticleField field;
    // Must come before the places are worked out, as they start from the positions of the
    // particles in this field.
    field.rebuild (params.particles);
    const auto places = givenPlaces != nullptr ? *givenPlaces : voicePlacesAt (params, field, 0.0);

    Panner3D panner;
    panner.prepare (bus);

    Response r;
    LeftOut left;
    r.lastSample = (int) std::ceil (kLongestPredictionSeconds * sampleRate) + 1;

    // The routing groups, as the voices hear a click on every channel.
    int numDirectional = 0, inFront = 0, inSurround = 0, inHeight = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& info = bus.info[(std::size_t) c];
        if (! info.directional)
            continue;
        ++numDirectional;
        inFront += info.group == Front ? 1 : 0;
        inSurround += info.group == Side ? 1 : 0;
        inHeight += info.group == Height ? 1 : 0;
    }
    // Summing n channels that each carry a click of 1 gives n, which is scaled by one over the
    // square root of n: four channels give 2. The lower limit of 1 makes an empty group 0 instead
    // of a division by zero.
    const auto groupInput = [] (int n) { return n / std::max (1.0, std::sqrt ((double) n)); };

    // Channel voices: every channel in CHANNELS mode, an LFE's own echo in every mode.
    for (int c = 0; c < numChannels; ++c)
    {
        const bool lfe = ! bus.info[(std::size_t) c].directional;
        if (lfe ? params.lfeBypass : params.mode != 0)
            continue;
        const auto& ch = params.channels[(std::size_t) c];
        AirFilter air;
        air.prepare (sampleRate);
        // The air amount follows the synced time before wall snap, while the delay passed on below
        // includes the snap.
        air.update (channelAirAmount (syncedTimeMs (params, ch.time, ch.division, ch.timing), params.airAmount, ch.feedback));
        std::array<double, kNumChannels> gains {};
        // A channel voice is not panned: it plays on its own loudspeaker alone.
        gains[(std::size_t) c] = 1.0;
        // An inactive channel gets a gain of 0, on which `addDelayVoice` returns before doing any
        // work.
        addDelayVoice (r, 1.0, delayTargetSamples (channelDelayTimeMs (params, c), sampleRate, maxDelay),
                       ch.active ? levelToGain (ch.gain) : 0.0, std::clamp (ch.feedback, 0.0, 0.95), air, gains, reach,
                       { EchoSource::channel, c, 1 });
    }

    if (params.mode == 1)
    {
        for (int t = 0; t < kNumTaps; ++t)
        {
            const auto& tap = params.taps[(std::size_t) t];
            if (! tap.on)
                continue;
            const int routing = std::clamp (tap.routing, 0, 15);
            const double input = routing == 0 ? groupInput (numDirectional)
                                 : routing == 1 ? groupInput (inFront)
                                 : routing == 2 ? groupInput (inSurround)
                                 : routing == 3 ? groupInput (inHeight)
                                 : (routing - 4 < numChannels && bus.info[(std::size_t) (routing - 4)].directional ? 1.0 : 0.0);
            const double distance = std::clamp (tap.distance, 0.0, 1.0);
            // The distance part is -12 dB times the distance to the power 1.5: a distance of 0.25
            // costs 1.5 dB and the full distance 12 dB. The tap's own level multiplies this.
            const double gain = std::pow (10.0, -12.0 * std::pow (distance, 1.5) / 20.0) * levelToGain (tap.gain);

            AirFilter air;
            air.prepare (sampleRate);
            air.update (tapAirAmount (tap.distance, params.airAmount, tap.feedback));
            float g[kNumChannels] {};
            panner.computeGains (places.tapAzimuthDeg[(std::size_t) t], places.tapElevationDeg[(std::size_t) t], g);
            std::array<double, kNumChannels> gains {};
            for (int c = 0; c < numChannels; ++c)
                gains[(std::size_t) c] = (double) g[c];
            addDelayVoice (r, input, delayTargetSamples (tapDelayTimeMs (params, t), sampleRate, maxDelay), gain,
                           std::clamp (tap.feedback, 0.0, 0.95), air, gains, reach, { EchoSource::tap, t, 1 });
        }
    }
    else if (params.mode == 2)
    {
        left = addCloud (r, params, field, panner, groupInput (numDirectional), sampleRate, maxDelay, places, reach, cloudWork);
        result.passesLeftOut = left.passes;
        // The earliest moment at which an echo may be absent: with two passes worked out and a
        // shortest delay of 150 ms, the third begins at 450 ms. Before that, the list holds the
        // cloud's passes in full.
        if (left.passes > 0)
            result.leftOutFromMs = (left.lastPass + 1) * left.shortestMs;
    }

    // Copies the echoes and their sources into `result`, so nothing there points into `r` once
    // this function returns.
    findPredicted (r, params, sampleRate, result);
    gatherSpreads (result, left);
    return result;
}

} // namespace tnmx

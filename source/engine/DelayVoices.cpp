#include "engine/DelayVoices.h"

#include "engine/VoiceKernels.h"

#include <algorithm>
#include <type_traits>

namespace tnmx
{

template <int N>
void DelayVoices<N>::prepare (double sampleRate, double delayTau, double gainTau, double feedbackTau)
{
    for (auto& line : lines)
        line.prepare (sampleRate);
    for (auto& f : air)
        f.prepare (sampleRate);
    for (auto& s : delay)
        s.prepare (delayTau, sampleRate);
    for (auto& s : gain)
        s.prepare (gainTau, sampleRate);
    for (auto& s : feedback)
        s.prepare (feedbackTau, sampleRate);
    for (auto& r : readers)
        r.jumpTo (1.0);
    fadeStep = (float) (1.0 / std::max (0.025 * sampleRate, 1.0));
    crossfade.prepare (fadeStep);
    delayGlide.prepare (delay[0]);
}

template <int N>
void DelayVoices<N>::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
    for (auto& f : air)
        f.reset();
}

template <int N>
void DelayVoices<N>::snap() noexcept
{
    for (auto* group : { &delay, &gain, &feedback })
        for (auto& s : *group)
            s.snap();
    for (std::size_t v = 0; v < readers.size(); ++v)
        readers[v].jumpTo (delay[v].target);
}

template <int N>
bool DelayVoices<N>::readAhead (int v, bool dopplerFree, int n) noexcept
{
    // A head that stays at least n + 2 samples behind the write position for
    // the whole pass reads only samples written before the pass, so all its
    // reads can be done first, in loops that do nothing else: a still head as
    // one filter, a gliding one with its delays computed ahead, a crossfade as
    // two filters and a mix.
    const auto i = (std::size_t) v;
    const auto& line = lines[i];
    auto& reader = readers[i];
    auto& d = delay[i];
    const double far = (double) n + 2.0;
    double* y = readScratch[i].data();

    if (dopplerFree)
    {
        const double nearest = reader.fade < 1.0f ? std::min ({ reader.delay, reader.previousDelay, d.target })
                                                  : std::min (reader.delay, d.target);
        return nearest >= far && readDopplerFree (line, reader, d.target, crossfade, n, y, otherScratch.data());
    }

    if (settle (d))
    {
        if (d.current < far)
            return false;
        readFixed (line, d.current, 0, n, y);
        return true;
    }
    if (std::min (d.current, d.target) < far)
        return false;
    glide (d, delayGlide, n, delayScratch.data());
    readGliding (line, delayScratch.data(), n, y);
    return true;
}

// The inner loops run two voices side by side: each voice's smoothers and
// filters form a chain of dependent operations from one sample to the next,
// and two independent chains keep the processor busy where one would leave it
// waiting. The results are those of one voice at a time.

template <int N>
void DelayVoices<N>::run (const int* vs, int count, const double* const* in, double* const* out, bool dopplerFree, int n) noexcept
{
    // Voices are grouped by air on or off and by whether their reads can be
    // done ahead of the pass, so that no inner loop branches on either.
    int groups[4][N];
    int sizes[4] {};
    for (int k = 0; k < count; ++k)
    {
        const int v = vs[k];
        const bool ahead = readAhead (v, dopplerFree, n);
        const int g = (air[(std::size_t) v].enabled ? 2 : 0) + (ahead ? 1 : 0);
        groups[g][sizes[g]++] = v;
    }

    const auto runGroup = [&] (const int* list, int size, auto airOn, auto steady)
    {
        constexpr bool a = decltype (airOn)::value, s = decltype (steady)::value;
        int k = 0;
        if (dopplerFree)
        {
            for (; k + 1 < size; k += 2)
                runVoices<2, true, a, s> (list + k, in, out, n);
            if (k < size)
                runVoices<1, true, a, s> (list + k, in, out, n);
        }
        else
        {
            for (; k + 1 < size; k += 2)
                runVoices<2, false, a, s> (list + k, in, out, n);
            if (k < size)
                runVoices<1, false, a, s> (list + k, in, out, n);
        }
    };
    runGroup (groups[0], sizes[0], std::false_type {}, std::false_type {});
    runSteady (groups[1], sizes[1], in, out, dopplerFree, false, n);
    runGroup (groups[2], sizes[2], std::true_type {}, std::false_type {});
    runSteady (groups[3], sizes[3], in, out, dopplerFree, true, n);
}

template <int N>
void DelayVoices<N>::runSteady (const int* vs, int count, const double* const* inputs, double* const* outputs,
                                bool dopplerFree, bool airOn, int n) noexcept
{
    static_assert (N <= 16);
    if (count <= 0)
        return;

    // What each voice feeds back: its read, through its air filter when on.
    // The filters' recursions run side by side, one lane per voice.
    const int width = airLaneCount (count);
    if (airOn)
    {
        alignas (32) double coefficient[16] {}, state[16] {};
        for (int k = 0; k < width; ++k)
        {
            double* lane = airScratch + k;
            if (k < count)
            {
                const auto& f = air[(std::size_t) vs[k]];
                coefficient[k] = f.coefficient;
                state[k] = f.state;
                const double* y = readScratch[(std::size_t) vs[k]].data();
                for (int i = 0; i < n; ++i)
                    lane[i * width] = y[i];
            }
            else
                for (int i = 0; i < n; ++i)
                    lane[i * width] = 0.0;
        }
        kernels().airLanes (airScratch, count, n, coefficient, state);
        for (int k = 0; k < count; ++k)
            air[(std::size_t) vs[k]].state = state[k];
    }

    for (int k = 0; k < count; ++k)
    {
        const auto v = (std::size_t) vs[k];
        auto& line = lines[v];
        float* data = line.data();
        const int mask = line.getMask();
        int w = line.getWriteIndex();
        const double* y = readScratch[v].data();
        const double* in = inputs[v];
        double* out = outputs[v];
        double filteredRead[kChunk];
        if (airOn)
        {
            const double* lane = airScratch + k;
            for (int i = 0; i < n; ++i)
                filteredRead[i] = lane[i * width];
        }
        const double* yf = airOn ? filteredRead : y;

        auto& gn = gain[v];
        auto& fb = feedback[v];
        if (settle (gn) && settle (fb))
        {
            // Gain and feedback stand still: one loop for the echo, one for
            // the writes (split where the line wraps).
            const double g = gn.current, f = fb.current;
            for (int i = 0; i < n; ++i)
                out[i] = g * y[i];
            for (int i = 0; i < n;)
            {
                const int run = std::min (n - i, mask + 1 - w);
                float* dst = data + w;
                for (int j = 0; j < run; ++j)
                    dst[j] = (float) limitForLine (f * yf[i + j] + in[i + j]);
                i += run;
                w = (w + run) & mask;
            }
        }
        else
        {
            Smoother g = gn, f = fb;
            for (int i = 0; i < n; ++i)
            {
                const double gv = g.step();
                const double fv = f.step();
                data[w] = (float) limitForLine (fv * yf[i] + in[i]);
                out[i] = gv * y[i];
                w = (w + 1) & mask;
            }
            gn = g;
            fb = f;
        }
        line.setWriteIndex (w);
        if (! dopplerFree)
            readers[v].jumpTo (delay[v].current);
    }
}

template <int N>
template <int K, bool dopplerFree, bool airOn, bool steady>
void DelayVoices<N>::runVoices (const int* vs, const double* const* inputs, double* const* outputs, int n) noexcept
{
    float* data[K];
    int mask[K], w[K];
    double maxDelay[K];
    const double* in[K];
    double* out[K];
    const double* still[K];
    // Local copies keep the states in registers through the loop.
    Smoother dl[K], gn[K], fb[K];
    DopplerFreeReader reader[K];
    AirFilter af[K];

    for (int k = 0; k < K; ++k)
    {
        const auto v = (std::size_t) vs[k];
        auto& line = lines[v];
        data[k] = line.data();
        mask[k] = line.getMask();
        maxDelay[k] = line.getMaxDelay();
        w[k] = line.getWriteIndex();
        dl[k] = delay[v];
        gn[k] = gain[v];
        fb[k] = feedback[v];
        reader[k] = readers[v];
        af[k] = air[v];
        in[k] = inputs[v];
        out[k] = outputs[v];
        still[k] = readScratch[v].data();
        if constexpr (steady && ! dopplerFree)
            reader[k].delay = dl[k].current;
    }
    const float step = fadeStep;

    for (int i = 0; i < n; ++i)
    {
#pragma GCC unroll 2
        for (int k = 0; k < K; ++k)
        {
            double y;
            if constexpr (steady)
            {
                y = still[k][i];
            }
            else if constexpr (dopplerFree)
            {
                reader[k].update (dl[k].target, step);
                y = reader[k].readAt (data[k], mask[k], w[k], maxDelay[k]);
            }
            else
            {
                reader[k].delay = dl[k].step();
                y = DelayLine::readAt (data[k], mask[k], w[k], maxDelay[k], reader[k].delay);
            }
            const double g = gn[k].step();
            const double f = fb[k].step();
            const double yf = airOn ? af[k].processEnabled (y) : y;
            data[k][w[k]] = (float) limitForLine (f * yf + in[k][i]);
            out[k][i] = g * y;
            w[k] = (w[k] + 1) & mask[k];
        }
    }

    for (int k = 0; k < K; ++k)
    {
        const auto v = (std::size_t) vs[k];
        if constexpr (! dopplerFree)
            reader[k].jumpTo (reader[k].delay);
        lines[v].setWriteIndex (w[k]);
        delay[v] = dl[k];
        gain[v] = gn[k];
        feedback[v] = fb[k];
        readers[v] = reader[k];
        air[v] = af[k];
    }
}

template class DelayVoices<kNumChannels>;
template class DelayVoices<kNumTaps>;

} // namespace tnmx

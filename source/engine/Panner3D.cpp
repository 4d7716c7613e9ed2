#include "engine/Panner3D.h"

#include "engine/Angles.h"

#include <algorithm>
#include <cmath>

namespace tnmx
{

namespace
{
    void sortByAzimuth (Panner3D::Speaker* ring, int n)
    {
        // Insertion sort: stable, so equal azimuths keep their channel order.
        for (int i = 1; i < n; ++i)
        {
            const auto s = ring[i];
            int j = i - 1;
            while (j >= 0 && ring[j].azimuth > s.azimuth)
            {
                ring[j + 1] = ring[j];
                --j;
            }
            ring[j + 1] = s;
        }
    }

    void ringSpans (const Panner3D::Speaker* ring, int n, double* spans)
    {
        for (int p = 0; p < n; ++p)
            spans[p] = wrap180 (ring[(p + 1) % n].azimuth - ring[p].azimuth);
    }

    /** Pair p of a ring, when the source at `a` (wrapped) lies within it. */
    bool tryPair (const Panner3D::Speaker* ring, const double* spans, int n, double a, int p, Panner3D::RingPair& pair)
    {
        const double span = spans[p];
        if (std::abs (span) < 1.0e-9)
            return false;
        const double t = wrap180 (a - ring[p].azimuth) / span;
        if (! (t >= -1.0e-9 && t <= 1.000000001))
            return false;
        double c, s;
        quarterCosSin (std::clamp (t, 0.0, 1.0) * (kPi / 2.0), c, s);
        pair.count = 2;
        pair.channel[0] = ring[p].channel;
        pair.gain[0] = (float) c;
        pair.channel[1] = ring[p + 1 < n ? p + 1 : 0].channel;
        pair.gain[1] = (float) s;
        return true;
    }

    bool ringIsOrdered (const Panner3D::Speaker* ring, const double* spans, int n)
    {
        if (n < 3)
            return false;
        for (int p = 0; p < n; ++p)
            if (! (spans[p] > 1.0e-6 && spans[p] < 180.0) || (p + 1 < n && ! (ring[p].azimuth < ring[p + 1].azimuth)))
                return false;
        return true;
    }
} // namespace

void Panner3D::prepare (const BusChannels& bus)
{
    numChannels = std::clamp (bus.numChannels, 0, kNumChannels);
    for (int i = 0; i < numChannels; ++i)
    {
        info[i] = bus.info[(std::size_t) i];
        placed[i] = bus.placed[(std::size_t) i];
    }
    numEar = numHeight = 0;
    heightElevation = 45.0;
    if (numChannels == 0)
        return;

    bool heightFound = false;
    for (int i = 0; i < numChannels; ++i)
    {
        if (! placed[i] || ! info[i].directional)
            continue;

        if (info[i].elevationDeg <= 0.01f)
            earRing[numEar++] = { i, (double) info[i].azimuthDeg };
        else
        {
            if (! heightFound)
                heightElevation = info[i].elevationDeg;
            heightFound = true;
            heightRing[numHeight++] = { i, (double) info[i].azimuthDeg };
        }
    }

    sortByAzimuth (earRing, numEar);
    sortByAzimuth (heightRing, numHeight);
    ringSpans (earRing, numEar, earSpans);
    ringSpans (heightRing, numHeight, heightSpans);
    earOrdered = ringIsOrdered (earRing, earSpans, numEar);
    heightOrdered = ringIsOrdered (heightRing, heightSpans, numHeight);

    for (int i = 0; i < numChannels; ++i)
    {
        const double vaz = degreesToRadians (info[i].azimuthDeg), vel = degreesToRadians (info[i].elevationDeg);
        direction[i][0] = std::cos (vel) * std::sin (vaz);
        direction[i][1] = std::cos (vel) * std::cos (vaz);
        direction[i][2] = std::sin (vel);
    }
}

void Panner3D::ringGains (const Speaker* ring, const double* spans, int n, double azimuthDeg, float* gains)
{
    const auto pair = ringPair (ring, spans, n, false, azimuthDeg);
    for (int k = 0; k < pair.count; ++k)
        gains[pair.channel[k]] = pair.gain[k];
}

Panner3D::RingPair Panner3D::ringPair (const Speaker* ring, const double* spans, int n, bool ordered, double azimuthDeg)
{
    RingPair pair;
    if (n <= 0)
        return pair;
    if (n == 1)
    {
        pair.count = 1;
        pair.channel[0] = ring[0].channel;
        pair.gain[0] = 1.0f;
        return pair;
    }

    const double a = wrap180 (azimuthDeg);
    if (ordered)
    {
        // The pair whose arc holds the source, found by comparisons. Only it
        // and its two neighbours can pass the test (at a loudspeaker, within
        // its tolerance), and the loop below takes the first that passes in
        // ring order: trying those three in that order gives its result.
        int arc = -1;
        for (int p = 0; p < n; ++p)
            arc += ring[p].azimuth <= a ? 1 : 0;
        if (arc < 0)
            arc = n - 1;
        // Clear of both ends of its arc by far more than the tolerance, the
        // source passes that pair's test alone: a neighbour's needs it within
        // 1e-9 of a span (at most 180 degrees) of that neighbour's end.
        const int next = arc + 1 < n ? arc + 1 : 0;
        if (wrap180 (a - ring[arc].azimuth) > 1.0e-6 && wrap180 (ring[next].azimuth - a) > 1.0e-6
            && tryPair (ring, spans, n, a, arc, pair))
            return pair;
        int tries[3] { arc > 0 ? arc - 1 : n - 1, arc, arc + 1 < n ? arc + 1 : 0 };
        if (tries[2] < tries[1])
            std::swap (tries[1], tries[2]);   // the arc was the last one: its next is pair 0
        if (tries[1] < tries[0])
            std::swap (tries[0], tries[1]);
        if (tries[2] < tries[1])
            std::swap (tries[1], tries[2]);
        for (int p : tries)
            if (tryPair (ring, spans, n, a, p, pair))
                return pair;
    }

    for (int p = 0; p < n; ++p)
        if (tryPair (ring, spans, n, a, p, pair))
            return pair;

    int nearest = 0;
    double nearestDistance = 1.0e300;
    for (int i = 0; i < n; ++i)
    {
        const double d = std::abs (wrap180 (a - ring[i].azimuth));
        if (d < nearestDistance)
        {
            nearestDistance = d;
            nearest = i;
        }
    }
    pair.count = 1;
    pair.channel[0] = ring[nearest].channel;
    pair.gain[0] = 1.0f;
    return pair;
}

void Panner3D::computeGains (double azimuthDeg, double elevationDeg, float* gains) const
{
    std::fill (gains, gains + kNumChannels, 0.0f);
    if (numChannels < 1)
        return;

    if (numEar > 2)
    {
        // At most two loudspeakers of each ring sound: only those are mixed
        // and normalised, in channel order, which is the order (and so the
        // rounding) of a sum over all channels, whose others are 0.
        struct Entry
        {
            int channel;
            float gain;
        };
        Entry entries[4];
        int count = 0;
        const auto ear = ringPair (earRing, earSpans, numEar, earOrdered, azimuthDeg);
        if (numHeight >= 1)
        {
            const auto top = ringPair (heightRing, heightSpans, numHeight, heightOrdered, azimuthDeg);
            const double l = std::clamp (elevationDeg, 0.0, 90.0) / std::max (heightElevation, 1.0);
            double ce, se;
            quarterCosSin (std::clamp (l, 0.0, 1.0) * (kPi / 2.0), ce, se);
            // Each loudspeaker's share of the other ring is 0, added as
            // such: the sign of a zero comes out as the full mix gives it.
            const double noEar = 0.0 * ce, noTop = 0.0 * se;
            for (int k = 0; k < ear.count; ++k)
                entries[count++] = { ear.channel[k], (float) (ear.gain[k] * ce + noTop) };
            for (int k = 0; k < top.count; ++k)
                entries[count++] = { top.channel[k], (float) (noEar + top.gain[k] * se) };
        }
        else
            for (int k = 0; k < ear.count; ++k)
                entries[count++] = { ear.channel[k], ear.gain[k] };

        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && entries[j - 1].channel > entries[j].channel; --j)
                std::swap (entries[j - 1], entries[j]);
        double power = 0.0;
        for (int k = 0; k < count; ++k)
            power += (double) entries[k].gain * entries[k].gain;
        if (power >= 1.0e-12)
        {
            const double norm = 1.0 / std::sqrt (power);
            for (int k = 0; k < count; ++k)
                entries[k].gain = (float) (entries[k].gain * norm);
        }
        for (int k = 0; k < count; ++k)
            gains[entries[k].channel] = entries[k].gain;
        return;
    }

    // Mono and stereo: a cosine-power law on the angle to each loudspeaker.
    const double az = degreesToRadians (azimuthDeg), el = degreesToRadians (elevationDeg);
    const double sx = std::cos (el) * std::sin (az), sy = std::cos (el) * std::cos (az), sz = std::sin (el);
    double directPower = 0.0;
    for (int i = 0; i < numChannels; ++i)
    {
        if (! placed[i] || ! info[i].directional)
            continue;
        const double d = sx * direction[i][0] + sy * direction[i][1] + sz * direction[i][2];
        if (d > 0.0)
        {
            const double g = d * d * d * d;
            gains[i] = (float) g;
            directPower += g * g;
        }
    }
    if (directPower < 1.0e-12)
        gains[0] = 1.0f;

    double power = 0.0;
    for (int c = 0; c < kNumChannels; ++c)
        power += (double) gains[c] * gains[c];
    if (power >= 1.0e-12)
    {
        const double norm = 1.0 / std::sqrt (power);
        for (int c = 0; c < kNumChannels; ++c)
            gains[c] = (float) (gains[c] * norm);
    }
}

} // namespace tnmx

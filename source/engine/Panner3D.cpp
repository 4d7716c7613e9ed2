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
    if (n <= 0)
        return;
    if (n == 1)
    {
        gains[ring[0].channel] = 1.0f;
        return;
    }

    const double a = wrap180 (azimuthDeg);
    for (int p = 0; p < n; ++p)
    {
        const double span = spans[p];
        if (std::abs (span) < 1.0e-9)
            continue;

        const double t = wrap180 (a - ring[p].azimuth) / span;
        if (t >= -1.0e-9 && t <= 1.000000001)
        {
            double c, s;
            quarterCosSin (std::clamp (t, 0.0, 1.0) * (kPi / 2.0), c, s);
            gains[ring[p].channel] = (float) c;
            gains[ring[p + 1 < n ? p + 1 : 0].channel] = (float) s;
            return;
        }
    }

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
    gains[ring[nearest].channel] = 1.0f;
}

void Panner3D::computeGains (double azimuthDeg, double elevationDeg, float* gains) const
{
    std::fill (gains, gains + kNumChannels, 0.0f);
    if (numChannels < 1)
        return;

    if (numEar > 2)
    {
        ringGains (earRing, earSpans, numEar, azimuthDeg, gains);
        if (numHeight >= 1)
        {
            float height[kNumChannels] {};
            ringGains (heightRing, heightSpans, numHeight, azimuthDeg, height);
            const double l = std::clamp (elevationDeg, 0.0, 90.0) / std::max (heightElevation, 1.0);
            double ce, se;
            quarterCosSin (std::clamp (l, 0.0, 1.0) * (kPi / 2.0), ce, se);
            for (int c = 0; c < kNumChannels; ++c)
                gains[c] = (float) (gains[c] * ce + height[c] * se);
        }
    }
    else
    {
        const double az = degreesToRadians (azimuthDeg), el = degreesToRadians (elevationDeg);
        const double sx = std::cos (el) * std::sin (az), sy = std::cos (el) * std::cos (az), sz = std::sin (el);
        double power = 0.0;
        for (int i = 0; i < numChannels; ++i)
        {
            if (! placed[i] || ! info[i].directional)
                continue;
            const double d = sx * direction[i][0] + sy * direction[i][1] + sz * direction[i][2];
            if (d > 0.0)
            {
                const double g = d * d * d * d;
                gains[i] = (float) g;
                power += g * g;
            }
        }
        if (power < 1.0e-12)
            gains[0] = 1.0f;
    }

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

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
}

void Panner3D::ringGains (const Speaker* ring, int n, double azimuthDeg, float* gains)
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
        const int q = (p + 1) % n;
        const double span = wrap180 (ring[q].azimuth - ring[p].azimuth);
        if (std::abs (span) < 1.0e-9)
            continue;

        const double t = wrap180 (a - ring[p].azimuth) / span;
        if (t >= -1.0e-9 && t <= 1.000000001)
        {
            const double theta = std::clamp (t, 0.0, 1.0) * (kPi / 2.0);
            gains[ring[p].channel] = (float) std::cos (theta);
            gains[ring[q].channel] = (float) std::sin (theta);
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
        ringGains (earRing, numEar, azimuthDeg, gains);
        if (numHeight >= 1)
        {
            float height[kNumChannels] {};
            ringGains (heightRing, numHeight, azimuthDeg, height);
            const double l = std::clamp (elevationDeg, 0.0, 90.0) / std::max (heightElevation, 1.0);
            const double theta = std::clamp (l, 0.0, 1.0) * (kPi / 2.0);
            const double ce = std::cos (theta), se = std::sin (theta);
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
            const double vaz = degreesToRadians (info[i].azimuthDeg), vel = degreesToRadians (info[i].elevationDeg);
            const double d = sx * std::cos (vel) * std::sin (vaz) + sy * std::cos (vel) * std::cos (vaz) + sz * std::sin (vel);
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

/* Writes HrirKemar.cpp: the head-related impulse response pair of every
   loudspeaker direction the engine knows, taken from the MIT KEMAR set
   (normal pinna) through libmysofa. Run by make-hrir.sh; see there.

   The pairs keep the set's own rate. Each is cut at the same points: the
   silence before the earliest arrival of any pair (less a margin for the
   resampler's ringing) goes, the rest is kept to a fixed length with a
   raised-cosine fade over its last samples. All pairs share one gain, which
   gives the frontal pair an energy of 1 per ear. What the cut loses is
   printed to stderr and written into the file's header. */
#include <mysofa.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Azimuth in degrees positive to the right, elevation up: the engine's
   convention (SOFA's azimuth is positive to the left). One row per distinct
   direction of the loudspeaker table. */
static const float kDirections[][2] = {
    { 0, 0 }, { -30, 0 }, { 30, 0 }, { -15, 0 }, { 15, 0 }, { -60, 0 }, { 60, 0 },
    { -100, 0 }, { 100, 0 }, { -110, 0 }, { 110, 0 }, { -150, 0 }, { 150, 0 }, { 180, 0 },
    { -45, 45 }, { 45, 45 }, { -90, 45 }, { 90, 45 }, { -135, 45 }, { 135, 45 },
    { 0, 45 }, { 180, 45 }, { 0, 90 },
};
enum { kNumDirections = sizeof kDirections / sizeof kDirections[0] };

static const double kPi = 3.14159265358979323846;
static const float kRadiusM = 1.4f;       /* the set's measuring distance */
static const int kOnsetMargin = 8;        /* samples kept before the earliest arrival */
static const double kOnsetDb = -60.0;     /* arrival: first sample this far below the pair's peak */

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: make-hrir SOFA-FILE LENGTH FADE > HrirKemar.cpp\n");
        return 2;
    }
    const char* path = argv[1];
    const int length = atoi (argv[2]);
    const int fade = atoi (argv[3]);

    int filterLength = 0, err = 0;
    struct MYSOFA_HRTF* probe = mysofa_load (path, &err);
    if (probe == NULL || err != MYSOFA_OK)
    {
        fprintf (stderr, "cannot read %s (libmysofa error %d)\n", path, err);
        return 1;
    }
    const float rate = probe->DataSamplingRate.values[0];
    const unsigned measurements = probe->M;
    mysofa_free (probe);

    /* Opened at its own rate: no resampling, no loudness normalisation. */
    struct MYSOFA_EASY* set = mysofa_open_advanced (path, rate, &filterLength, &err, false, 0.5f, 0.01f);
    if (set == NULL || err != MYSOFA_OK)
    {
        fprintf (stderr, "cannot open %s (libmysofa error %d)\n", path, err);
        return 1;
    }

    float (*ir)[2][1024] = calloc (kNumDirections, sizeof *ir);
    if (filterLength > 1024 || length < fade || fade < 1)
        return 2;

    int onset = filterLength;
    for (int d = 0; d < kNumDirections; ++d)
    {
        float c[3] = { -kDirections[d][0], kDirections[d][1], kRadiusM };
        float delayL = 0, delayR = 0;
        mysofa_s2c (c);
        mysofa_getfilter_float (set, c[0], c[1], c[2], ir[d][0], ir[d][1], &delayL, &delayR);
        if (delayL != 0.0f || delayR != 0.0f)
        {
            fprintf (stderr, "the set stores delays apart from its responses; not handled\n");
            return 1;
        }
        float peak = 0;
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < filterLength; ++i)
                peak = fmaxf (peak, fabsf (ir[d][e][i]));
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < filterLength; ++i)
                if (fabsf (ir[d][e][i]) > peak * powf (10.0f, (float) kOnsetDb / 20.0f))
                {
                    if (i < onset)
                        onset = i;
                    break;
                }
    }
    const int start = onset > kOnsetMargin ? onset - kOnsetMargin : 0;
    if (start + length > filterLength)
    {
        fprintf (stderr, "LENGTH runs past the set's %d samples\n", filterLength);
        return 2;
    }

    /* What the cut loses, per ear, against that ear's whole response. */
    double worstNear = -300, worstFar = -300, worstFarOfPair = -300;
    int worstFarDirection = 0;
    for (int d = 0; d < kNumDirections; ++d)
    {
        double whole[2] = { 0, 0 }, lost[2] = { 0, 0 };
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < filterLength; ++i)
            {
                double v = ir[d][e][i];
                if (i >= start && i < start + length)
                {
                    const int k = i - start;
                    if (k >= length - fade)
                        v *= 0.5 + 0.5 * cos (kPi * (k - (length - fade) + 1) / (fade + 1));
                }
                else
                    v = 0.0;
                const double error = ir[d][e][i] - v;
                whole[e] += (double) ir[d][e][i] * ir[d][e][i];
                lost[e] += error * error;
            }
        const int far = whole[0] < whole[1] ? 0 : 1;
        const double lostFar = 10 * log10 (lost[far] / whole[far]);
        const double lostNear = 10 * log10 (lost[1 - far] / whole[1 - far]);
        const double lostFarOfPair = 10 * log10 (lost[far] / (whole[0] + whole[1]));
        if (lostFar > worstFar)
        {
            worstFar = lostFar;
            worstFarDirection = d;
        }
        if (lostFarOfPair > worstFarOfPair)
            worstFarOfPair = lostFarOfPair;
        if (lostNear > worstNear)
            worstNear = lostNear;
    }

    /* One gain: the frontal pair (row 0) gets an energy of 1 per ear. */
    double frontal = 0;
    for (int e = 0; e < 2; ++e)
        for (int i = start; i < start + length; ++i)
            frontal += (double) ir[0][e][i] * ir[0][e][i];
    const double gain = sqrt (2.0 / frontal);

    char summary[1024];
    snprintf (summary, sizeof summary,
              "// Cut: %d samples before the earliest arrival dropped, %d kept, the last %d\n"
              "// faded (raised cosine). Energy the cut loses, worst over the directions:\n"
              "// %.1f dB of the louder ear's response, %.1f dB of the quieter ear's\n"
              "// (%g/%g; %.1f dB of its pair's): the later part is the set's slowly\n"
              "// decaying measurement floor. Gain %.6f (frontal pair: energy 1 per ear).\n",
              start, length, fade, worstNear, worstFar, kDirections[worstFarDirection][0],
              kDirections[worstFarDirection][1], worstFarOfPair, gain);
    fputs (summary, stderr);

    printf ("// Generated by make-hrir.sh beside this file; do not edit.\n"
            "//\n"
            "// Head-related impulse responses of the MIT KEMAR set, normal pinna\n"
            "// (%u directions, %d samples at %g Hz): Gardner and Martin, MIT Media Lab,\n"
            "// 1994. The set is free with no restrictions on use, provided the authors\n"
            "// are cited.\n"
            "//\n"
            "// One pair per loudspeaker direction, interpolated by libmysofa where the\n"
            "// direction was not measured (the 45 degree heights lie between the 40 and\n"
            "// 50 degree rings). Azimuth positive to the right.\n"
            "%s\n"
            "#include \"engine/hrir/HrirSet.h\"\n\n"
            "namespace tnmx\n{\n\nnamespace\n{\n"
            "    constexpr int kLength = %d;\n\n"
            "    // Left then right ear of each direction.\n"
            "    constexpr float kResponses[%d][2][kLength] = {\n",
            measurements, filterLength, rate, summary, length, kNumDirections);

    for (int d = 0; d < kNumDirections; ++d)
    {
        printf ("        { // %g/%g\n", kDirections[d][0], kDirections[d][1]);
        for (int e = 0; e < 2; ++e)
        {
            printf ("            {");
            for (int k = 0; k < length; ++k)
            {
                double v = ir[d][e][start + k] * gain;
                if (k >= length - fade)
                    v *= 0.5 + 0.5 * cos (kPi * (k - (length - fade) + 1) / (fade + 1));
                printf ("%s%.9ef", k % 6 == 0 ? "\n                " : " ", v);
                if (k + 1 < length)
                    printf (",");
            }
            printf (" },\n");
        }
        printf ("        },\n");
    }
    printf ("    };\n\n    constexpr HrirDirection kTable[%d] = {\n", kNumDirections);
    for (int d = 0; d < kNumDirections; ++d)
        printf ("        { %.1ff, %.1ff, kResponses[%d][0], kResponses[%d][1] },\n",
                kDirections[d][0], kDirections[d][1], d, d);
    printf ("    };\n} // namespace\n\n"
            "double hrirSampleRateHz() noexcept { return %.1f; }\n"
            "int hrirLength() noexcept { return kLength; }\n"
            "int hrirCount() noexcept { return %d; }\n"
            "const HrirDirection& hrirDirection (int index) noexcept\n{\n"
            "    return kTable[index >= 0 && index < %d ? index : 0];\n}\n\n"
            "} // namespace tnmx\n",
            rate, kNumDirections, kNumDirections);

    free (ir);
    mysofa_close (set);
    return 0;
}

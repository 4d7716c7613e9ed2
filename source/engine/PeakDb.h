#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tnmx
{

namespace peakdb
{
    inline constexpr std::uint64_t kMantissa = 0x000fffffffffffffull, kOne = 0x3ff0000000000000ull,
                                   kTwoTo52 = 0x4330000000000000ull;
    inline constexpr double kSqrt2 = 1.4142135623730951;
    inline constexpr double kExponentBase = 4503599627370496.0 + 1023.0;   // 2^52 and the bias
    inline constexpr double kDbPerOctave = 6.0205999132796239;             // 20 log10 (2)
    inline constexpr double kLargest = 1.7976931348623157e308;

    /** The sum of 2 / (ln 2 (2k + 1)) z^k, k = 0..7, for z = s^2: of a double,
        or of a pair of them in vector lanes, operation for operation alike. */
    template <typename T>
    inline T series (T z) noexcept
    {
        T sum = 0.22195308321368667 + z * 0.19235933878519512;
        sum = 0.2623081892525388 + z * sum;
        sum = 0.3205988979753252 + z * sum;
        sum = 0.4121985831111324 + z * sum;
        sum = 0.5770780163555853 + z * sum;
        sum = 0.9617966939259756 + z * sum;
        return 2.8853900817779268 + z * sum;
    }
} // namespace peakdb

/** A meter's peak in dB, 20 log10 (peak), and -240 for a peak of 1e-12 or
    less (silence, and anything that is no number); +infinity stays that.

    log2 from the exponent and, for the mantissa m in [sqrt(1/2), sqrt(2)),
    2/ln 2 atanh (s) with s = (m - 1) / (m + 1), |s| <= 0.172, summed to s^15:
    the rest is below 4e-14 of the result, and the rounding of the sum adds a
    few parts in 1e16. So the float is the one std::log2 gives but where the
    exact dB lies that close to the midpoint of two floats, about once in ten
    million peaks, and then the neighbour. Plain arithmetic without a branch
    or a library call; the many peaks' form below runs it in vector lanes,
    to the same bits. */
inline float peakDb (double peak) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &peak, sizeof (bits));
    // A peak above 1e-12 is a positive normal number: its exponent and
    // mantissa are its bits. The mantissa is taken into [sqrt(1/2), sqrt(2)),
    // where the series converges fastest.
    const std::uint64_t mantissaBits = (bits & peakdb::kMantissa) | peakdb::kOne;
    double m;
    std::memcpy (&m, &mantissaBits, sizeof (m));
    const bool high = m > peakdb::kSqrt2;
    m = high ? 0.5 * m : m;
    // The biased exponent as a double, exactly: its eleven bits are the
    // lowest mantissa bits of 2^52 + exponent.
    const std::uint64_t exponentBits = (bits >> 52) | peakdb::kTwoTo52;
    double e;
    std::memcpy (&e, &exponentBits, sizeof (e));
    e = (e - peakdb::kExponentBase) + (high ? 1.0 : 0.0);

    const double s = (m - 1.0) / (m + 1.0);
    const double log2Peak = e + s * peakdb::series (s * s);
    const double db = peakdb::kDbPerOctave * log2Peak;
    return (float) (peak > 1.0e-12 ? (peak <= peakdb::kLargest ? db : peak) : -240.0);
}

/** peakDb of n peaks. */
inline void peakDb (const double* peaks, float* db, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // Two peaks at a time, each lane as peakDb works it out.
    const __m128d one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5), sqrt2 = _mm_set1_pd (peakdb::kSqrt2);
    const __m128i mantissa = _mm_set1_epi64x ((long long) peakdb::kMantissa), oneBits = _mm_set1_epi64x ((long long) peakdb::kOne),
                  twoTo52 = _mm_set1_epi64x ((long long) peakdb::kTwoTo52);
    const auto select = [] (__m128d mask, __m128d yes, __m128d no) { return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no)); };
    for (; i + 2 <= n; i += 2)
    {
        const __m128d peak = _mm_loadu_pd (peaks + i);
        const __m128i bits = _mm_castpd_si128 (peak);
        __m128d m = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, mantissa), oneBits));
        const __m128d high = _mm_cmpgt_pd (m, sqrt2);
        m = select (high, _mm_mul_pd (half, m), m);
        __m128d e = _mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52), twoTo52));
        e = _mm_add_pd (_mm_sub_pd (e, _mm_set1_pd (peakdb::kExponentBase)), _mm_and_pd (high, one));

        const __m128d s = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const __m128d log2Peak = _mm_add_pd (e, _mm_mul_pd (s, peakdb::series<__m128d> (_mm_mul_pd (s, s))));
        const __m128d dbs = _mm_mul_pd (_mm_set1_pd (peakdb::kDbPerOctave), log2Peak);
        const __m128d sounding = _mm_cmpgt_pd (peak, _mm_set1_pd (1.0e-12));
        const __m128d finite = _mm_cmple_pd (peak, _mm_set1_pd (peakdb::kLargest));
        const __m128d result = select (sounding, select (finite, dbs, peak), _mm_set1_pd (-240.0));
        _mm_storel_pi (reinterpret_cast<__m64*> (db + i), _mm_cvtpd_ps (result));
    }
#endif
    for (; i < n; ++i)
        db[i] = peakDb (peaks[i]);
}

} // namespace tnmx

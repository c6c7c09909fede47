#pragma once

#include <array>
#include <cstdint>

namespace lustrava {

// The strip's interpolation value = trunc(t (b - a) + a) in doubles, done instead as
// a + ((T (b - a)) >> 23) with T = floor(t 2^23) in 32-bit integers, for the columns where the two
// agree. Why they agree, for a row of span R = right - left (an integer) and a squashed row of w
// pixels, column j = x - left (0 <= j <= R):
// - The exact sample point is s* = j (w - 1) / R = p / q in lowest terms. sx = fl(j fl((w - 1) / R))
//   is within 2 ulp of s* < 2^20, so |sx - s*| < 2^-31.
// - When q >= 2, frac(s*) = r / q lies at least 1/q >= 1/R >= 2^-14 from an integer, so floor(sx) =
//   floor(s*), i1 = i0 + 1 and |t - r/q| < 2^-31.
// - For a d = b - a that is not a multiple of q, r d / q is at least 1/q >= 2^-14 from an integer,
//   so t d is at least 2^-14 - 255 2^-31 from one. The doubles' two roundings move t d + a by less
//   than 2^-43, and a + t d >= 0, so the truncation is a + floor(t d). T d / 2^23 lies below t d
//   (above when d < 0) by less than 255 2^-23 < 2^-15: no integer between them, the same floor.
// - d = 0 gives a either way, and so does t = 0 (T = 0).
// Hence a column with q > 255 agrees for every pair of bytes; one with q <= 255 for every pair
// with |b - a| < q. That is the column's threshold: the integer form holds for |b - a| below it.
inline constexpr int stripWeightBits = 23;
inline constexpr int maxFixedStripSpan = 1 << 14;
inline constexpr int maxFixedStripWidth = 1 << 20;
// Above every difference of bytes: the integer form always holds.
inline constexpr int32_t alwaysFixed = 256;

// Whether a row of span R over w pixels is within the bounds above.
inline bool stripRowFitsFixedPoint(int w, int span)
{
    return w >= 1 && w <= maxFixedStripWidth && span >= 1 && span <= maxFixedStripSpan;
}

// What the thresholds of a row need of its span: R' = R / gcd(w - 1, R), the denominator of every
// column's sample point over it, and the divisors of R' up to 255, rising.
struct StripSpanDivisors
{
    int reduced = 0;
    int count = 0;
    std::array<uint8_t, alwaysFixed - 1> rising {};
};
StripSpanDivisors stripSpanDivisors(int w, int span);

// The thresholds of columns j = j0 .. j0 + count - 1 of such a row from their sample points'
// denominators alone: q when q <= 255, else alwaysFixed.
void stripColumnThresholds(const StripSpanDivisors &divisors, int j0, int count, int32_t *thresholds);
inline void stripColumnThresholds(int w, int span, int j0, int count, int32_t *thresholds)
{
    stripColumnThresholds(stripSpanDivisors(w, span), j0, count, thresholds);
}

// The threshold of a column with sample point t, i0, i1 (as the row computed them) given the
// denominators' one: t = 0 always agrees; a pair of samples not one apart is never taken.
inline int32_t stripColumnThreshold(int32_t fromDenominator, double t, int i0, int i1)
{
    if (t == 0)
        return alwaysFixed;
    return i1 == i0 + 1 ? fromDenominator : 0;
}

inline int32_t stripWeight(double t)
{
    return int32_t(t * double(1 << stripWeightBits));
}

inline int stripFixedValue(int a, int b, int32_t weight)
{
    return a + ((weight * (b - a)) >> stripWeightBits);
}

} // namespace lustrava

#include "StripKernel.h"

#include "StripColumns.h"

#include "platform/Kernels.h"
#include "platform/Parallel.h"

#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace lustrava {

namespace {

inline uchar storeByte(double v)
{
    // Only settings outside the controls' ranges leave 0..255; clamp rather than wrap.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uchar(int(v));
}

struct RowGeometry
{
    double left;
    double right;
    double step;
};

inline RowGeometry rowGeometry(int y, int h2, int c, int w, int W2)
{
    const int u = int((double(h2 - y) * double(c)) / double(h2));
    const double left = u;
    const double right = double(W2 - u);
    return { left, right, double(w - 1) / (right - left) };
}

inline int loadWord(const uchar *p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int clampIndex(double v, int w)
{
    const int i = int(v);
    return i < 0 ? 0 : (i >= w ? w - 1 : i);
}

// The reference: one byte at a time, each step as the strip's rules state it, sharing nothing with
// the fast rows below.
void plainRow(const uchar *s, uchar *out, int y, int h2, int w, int W2, int c, const ReflectionParameters &p)
{
    const int u = int((double(h2 - y) * double(c)) / double(h2));
    const double left = u, right = double(W2 - u);
    const double step = double(w - 1) / (right - left);
    const double F = double(p.start * float(h2 - 1)) / 100;
    float ratio = 1;
    if (h2 > 1) {
        double v = double(h2 - 1 - y) + F;
        v = v > double(h2 - 1) ? double(h2 - 1) : v;
        v = v < 0 ? 0 : v;
        ratio = float(v) / float(h2 - 1);
    }
    const double k = double(std::pow(ratio, p.gradient / 10.0f) * p.alpha) / 255;
    for (int x = 0; x < W2; ++x) {
        if (!(left <= x && x <= right))
            continue;
        const double sx = (x - left) * step;
        if (sx < 0)
            continue;
        for (int j = 0; j < 4; ++j) {
            const int i0 = std::clamp(int(std::floor(sx)), 0, w - 1);
            const int i1 = std::clamp(int(std::ceil(sx)), 0, w - 1);
            double whole;
            const double t = std::modf(sx, &whole);
            const int a = s[i0 * 4 + j], b = s[i1 * 4 + j];
            const int value = int(t * (b - a) + a);
            const double byte = value * k;
            // Only settings outside the controls' ranges leave 0..255; clamp rather than wrap.
            out[x * 4 + j] = !(byte > 0) ? 0 : byte >= 255 ? 255 : uchar(int(byte));
        }
    }
}

#if LUSTRAVA_X86_KERNELS
#define LUSTRAVA_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi"

// GCC 12's 512-bit intrinsics start from a deliberately undefined register, and say so when inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The integer form's entries of n columns (ColumnMap's weight .. limit) from their t, i0, i1, byte
// offsets a and thresholds from the denominators (stripColumnThresholds, overridden as
// stripColumnThreshold does), sixteen at a time.
[[gnu::target(LUSTRAVA_AVX512)]] void fixedColumnsAvx512(size_t n, const double *t, const int *i0,
                                                         const int *i1, const int *a,
                                                         const int32_t *fromDenominator, int32_t *weight,
                                                         uint32_t *pixelIndex, uint32_t *pairIndex,
                                                         uint32_t *limit)
{
    const __m512d scale = _mm512_set1_pd(double(1 << stripWeightBits));
    for (size_t k = 0; k < n; k += 16) {
        const __mmask16 m = n - k >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - k)) - 1);
        const __m512d t0 = _mm512_maskz_loadu_pd(__mmask8(m), t + k);
        const __m512d t1 = _mm512_maskz_loadu_pd(__mmask8(m >> 8), t + k + 8);
        const __m512i tw
            = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(_mm512_mul_pd(t0, scale))),
                                 _mm512_cvttpd_epi32(_mm512_mul_pd(t1, scale)), 1);
        const __mmask16 zero = _mm512_cmp_pd_mask(t0, _mm512_setzero_pd(), _CMP_EQ_OQ)
            | __mmask16(_mm512_cmp_pd_mask(t1, _mm512_setzero_pd(), _CMP_EQ_OQ) << 8);
        const __m512i lo = _mm512_maskz_loadu_epi32(m, i0 + k), hi = _mm512_maskz_loadu_epi32(m, i1 + k);
        const __mmask16 apart = _mm512_cmpeq_epi32_mask(_mm512_add_epi32(lo, _mm512_set1_epi32(1)), hi);
        __m512i threshold = _mm512_maskz_loadu_epi32(m, fromDenominator + k);
        threshold = _mm512_maskz_mov_epi32(apart, threshold);
        threshold = _mm512_mask_mov_epi32(threshold, zero, _mm512_set1_epi32(alwaysFixed));
        const __m512i offset = _mm512_maskz_loadu_epi32(m, a + k);
        _mm512_mask_storeu_epi32(weight + k, m, tw);
        _mm512_mask_storeu_epi32(pixelIndex + k, m,
                                 _mm512_add_epi32(_mm512_mullo_epi32(offset, _mm512_set1_epi32(0x01010101)),
                                                  _mm512_set1_epi32(0x03020100)));
        _mm512_mask_storeu_epi32(pairIndex + k, m,
                                 _mm512_add_epi32(_mm512_mullo_epi32(offset, _mm512_set1_epi32(0x00010001)),
                                                  _mm512_set1_epi32(0x00040000)));
        const __m512i less
            = _mm512_max_epi32(_mm512_sub_epi32(threshold, _mm512_set1_epi32(1)), _mm512_setzero_si512());
        _mm512_mask_storeu_epi32(limit + k, m, _mm512_mullo_epi32(less, _mm512_set1_epi32(0x01010101)));
    }
}

#pragma GCC diagnostic pop

// The integer form's weights and limits alone (what the AVX2 span reads), from the same entries, four
// at a time.
[[gnu::target("avx2")]] void fixedColumnsAvx2(size_t n, const double *t, const int *i0, const int *i1,
                                              const int32_t *fromDenominator, int32_t *weight,
                                              uint32_t *limit)
{
    const __m256d scale = _mm256_set1_pd(double(1 << stripWeightBits));
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d tv = _mm256_loadu_pd(t + k);
        // The low halves of the comparison's 64-bit lanes.
        const __m128i zero = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
            _mm256_castpd_si256(_mm256_cmp_pd(tv, _mm256_setzero_pd(), _CMP_EQ_OQ)),
            _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i0 + k));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i1 + k));
        const __m128i apart = _mm_cmpeq_epi32(_mm_add_epi32(lo, _mm_set1_epi32(1)), hi);
        __m128i threshold
            = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(fromDenominator + k)), apart);
        threshold = _mm_blendv_epi8(threshold, _mm_set1_epi32(alwaysFixed), zero);
        const __m128i less = _mm_max_epi32(_mm_sub_epi32(threshold, _mm_set1_epi32(1)), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i *>(weight + k),
                         _mm256_cvttpd_epi32(_mm256_mul_pd(tv, scale)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(limit + k),
                         _mm_mullo_epi32(less, _mm_set1_epi32(0x01010101)));
    }
    for (; k < n; ++k) {
        weight[k] = stripWeight(t[k]);
        const int32_t threshold = stripColumnThreshold(fromDenominator[k], t[k], i0[k], i1[k]);
        limit[k] = uint32_t(std::max(threshold - 1, 0)) * 0x01010101u;
    }
}
#endif

// Where each output column of a row samples S; shared by every row with the same inset.
struct ColumnMap
{
    bool built = false;
    int inset = 0;
    int first = 0;
    int last = -1;
    int lo = 0, hi = INT_MAX; // the columns it was built for
    std::vector<int> i0, i1;
    std::vector<int> a, b; // i0 and i1 as byte offsets
    std::vector<double> t;
    bool skips = false; // some pixel has t < 0
    // For the integer form of the interpolation (StripColumns.h), per column: the weight T; the byte
    // permutes' indices (relative to the sample's byte offset a) of the pixel at i0, and of the pair
    // (a, b) of channel 0 in 16-bit halves; the threshold less one in each byte (0 when it is 0).
    bool fixed = false;
    std::vector<int32_t> weight;
    std::vector<uint32_t> pixelIndex, pairIndex, limit;
    std::vector<int32_t> threshold; // scratch

#if LUSTRAVA_X86_KERNELS
    // The entries from column x on, four at a time while sx >= 0 (where the scalar loop's truncation is
    // the vector one); the column it stopped at.
    [[gnu::target("avx2")]] int buildAvx2(const RowGeometry &g, int w, int x)
    {
        const __m256d left = _mm256_set1_pd(g.left), step = _mm256_set1_pd(g.step);
        const __m128i lastIndex = _mm_set1_epi32(w - 1), zero = _mm_setzero_si128();
        for (; x + 3 <= last; x += 4) {
            const __m256d sx = _mm256_mul_pd(
                _mm256_sub_pd(
                    _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))), left),
                step);
            // Columns with sx < 0 (or not a number) are left to the scalar loop.
            if (_mm256_movemask_pd(_mm256_cmp_pd(sx, _mm256_setzero_pd(), _CMP_GE_OQ)) != 0xF)
                break;
            const __m256d whole = _mm256_round_pd(sx, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256d frac = _mm256_sub_pd(sx, whole);
            const __m256d next = _mm256_add_pd(
                whole,
                _mm256_and_pd(_mm256_cmp_pd(frac, _mm256_setzero_pd(), _CMP_GT_OQ), _mm256_set1_pd(1)));
            // Beyond the int range the scalar conversion differs; such a strip is never made.
            const __m256d limit = _mm256_set1_pd(double(INT_MAX) - 1);
            if (_mm256_movemask_pd(_mm256_cmp_pd(next, limit, _CMP_GE_OQ)) != 0)
                break;
            const __m128i i0v = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(whole), zero), lastIndex);
            const __m128i i1v = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(next), zero), lastIndex);
            const size_t k = size_t(x - first);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&i0[k]), i0v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&i1[k]), i1v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&a[k]), _mm_slli_epi32(i0v, 2));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&b[k]), _mm_slli_epi32(i1v, 2));
            _mm256_storeu_pd(&t[k], frac);
        }
        return x;
    }
#endif

    // The span's columns, or those of them within [lo, hi].
    // With divisors, those of the row's span (stripSpanDivisors), when worked out already.
    void build(const RowGeometry &g, int u, int w, int W2, int lo = 0, int hi = INT_MAX,
               const StripSpanDivisors *divisors = nullptr)
    {
        fixed = false;
        built = true;
        inset = u;
        this->lo = lo;
        this->hi = hi;
        first = std::max({ 0, lo, int(std::ceil(g.left)) });
        last = std::min({ W2 - 1, hi, int(std::floor(g.right)) });
        const size_t n = size_t(std::max(0, last - first + 1));
        // Every entry is written below.
        i0.resize(n);
        i1.resize(n);
        a.resize(n);
        b.resize(n);
        t.resize(n);
        skips = false;
        int x = first;
#if LUSTRAVA_X86_KERNELS
        if (activeKernels() >= Kernels::Avx2)
            x = buildAvx2(g, w, x);
#endif
        for (; x <= last; ++x) {
            const double sx = (x - g.left) * g.step;
            const size_t k = size_t(x - first);
            if (sx < 0) {
                skips = true;
                i0[k] = i1[k] = a[k] = b[k] = 0;
                t[k] = -1; // negative: the pixel is skipped
                continue;
            }
            // For sx >= 0, truncation is floor and sx - floor(sx) is exact, as the fractional part is.
            const double whole = double(int64_t(sx));
            const double frac = sx - whole;
            i0[k] = clampIndex(whole, w);
            i1[k] = clampIndex(frac > 0 ? whole + 1 : whole, w);
            a[k] = i0[k] * 4;
            b[k] = i1[k] * 4;
            t[k] = frac;
        }
#if LUSTRAVA_X86_KERNELS
        const int span = int(g.right - g.left);
        if (activeKernels() >= Kernels::Avx2 && !skips && n > 0 && stripRowFitsFixedPoint(w, span)) {
            fixed = true;
            weight.resize(n);
            limit.resize(n);
            threshold.resize(n);
            stripColumnThresholds(divisors && divisors->reduced ? *divisors : stripSpanDivisors(w, span),
                                  first - u, int(n), threshold.data());
            if (activeKernels() >= Kernels::Avx512) {
                pixelIndex.resize(n);
                pairIndex.resize(n);
                // Indices wrap modulo 2^32; less the window's start they are exact (every byte below 128).
                fixedColumnsAvx512(n, t.data(), i0.data(), i1.data(), a.data(), threshold.data(),
                                   weight.data(), pixelIndex.data(), pairIndex.data(), limit.data());
            } else {
                fixedColumnsAvx2(n, t.data(), i0.data(), i1.data(), threshold.data(), weight.data(),
                                 limit.data());
            }
        }
#endif
    }
};

// The span of one row with AVX2: the four channels of a pixel in one register. The same IEEE
// operations as the scalar loop, so the same bytes: value = trunc(t (b - a) + a), out = byte(value k).
#if LUSTRAVA_X86_KERNELS
// One pixel's four bytes as value = trunc(t (b - a) + a), then byte(value k), in 32-bit lanes. b - a is
// taken in integers: a difference of bytes is exact in double as well, so the doubles are the scalar ones.
[[gnu::target("avx2")]] inline __m128i spanPixelAvx2(const uchar *s, int a, int b, const double *t,
                                                     __m256d kv)
{
    const __m128i left = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(loadWord(s + a)));
    const __m128i right = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(loadWord(s + b)));
    const __m256d value = _mm256_round_pd(
        _mm256_add_pd(_mm256_mul_pd(_mm256_broadcast_sd(t), _mm256_cvtepi32_pd(_mm_sub_epi32(right, left))),
                      _mm256_cvtepi32_pd(left)),
        _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    // max returns its second operand for NaN, so NaN stores 0 as the scalar path does.
    const __m256d scaled
        = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(value, kv), _mm256_setzero_pd()), _mm256_set1_pd(255));
    return _mm256_cvttpd_epi32(scaled);
}

// The pixels of a group that the integer form may not make (four bits of redo each, a pixel's bytes),
// made again the double way.
[[gnu::target("avx2")]] inline void redoPixelsAvx2(const uchar *s, const int *a, const int *b,
                                                   const double *t, __m256d kv, uint64_t redo, uchar *o)
{
    while (redo) {
        const int i = __builtin_ctzll(redo) / 4;
        redo &= ~(0xFull << (4 * i));
        const __m128i p = spanPixelAvx2(s, a[i], b[i], t + i, kv);
        const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128()));
        std::memcpy(o + 4 * i, &word, 4);
    }
}

// The span of one row with AVX2, four pixels a turn; the same bytes as the scalar loop. Entries
// [from, to) of the map (to -1 for all).
[[gnu::target("avx2")]] void spanAvx2(const uchar *s, const ColumnMap &map, double k, uchar *o, int from = 0,
                                      int to = -1)
{
    const int n = to < 0 ? map.last - map.first + 1 : to;
    const __m256d kv = _mm256_set1_pd(k);
    const int *a = map.a.data(), *b = map.b.data();
    const double *t = map.t.data();
    int c = from;
    if (!map.skips) {
        for (; c + 4 <= n; c += 4, o += 16) {
            const __m128i p0 = spanPixelAvx2(s, a[c], b[c], t + c, kv);
            const __m128i p1 = spanPixelAvx2(s, a[c + 1], b[c + 1], t + c + 1, kv);
            const __m128i p2 = spanPixelAvx2(s, a[c + 2], b[c + 2], t + c + 2, kv);
            const __m128i p3 = spanPixelAvx2(s, a[c + 3], b[c + 3], t + c + 3, kv);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
        }
    }
    for (; c < n; ++c, o += 4) {
        if (t[c] < 0) {
            std::memset(o, 0, 4);
            continue;
        }
        const __m128i p = spanPixelAvx2(s, a[c], b[c], t + c, kv);
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128()));
        std::memcpy(o, &packed, 4);
    }
}

// table[v] = storeByte(v k) for every byte v, four at a time; min and max clamp as storeByte does (max
// returns its second operand for NaN).
[[gnu::target("avx2")]] inline __m128i scaledAvx2(__m128i v, __m256d kv)
{
    return _mm256_cvttpd_epi32(_mm256_min_pd(
        _mm256_max_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(v), kv), _mm256_setzero_pd()), _mm256_set1_pd(255)));
}

[[gnu::target("avx2")]] void byteTableAvx2(double k, uchar *table)
{
    const __m256d kv = _mm256_set1_pd(k);
    for (int i = 0; i < 256; i += 8) {
        const __m128i first = _mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i words
            = _mm_packs_epi32(scaledAvx2(first, kv), scaledAvx2(_mm_add_epi32(first, _mm_set1_epi32(4)), kv));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(table + i), _mm_packus_epi16(words, words));
    }
}

// The fade of a row as one 16-bit multiplier M, table[v] = floor(v M / 2^16) for every byte v, when
// either neighbour of k 2^16 gives the whole table (for k < 1 one does unless the doubles' rounding of
// some v k reached an integer: the k with the same floors for v <= 255 fill an interval between
// neighbouring fractions of denominators up to 255, more than 2^-16 long); identityFade when the table
// is v itself; noFade when neither.
inline constexpr int identityFade = 1 << 16;
inline constexpr int noFade = -1;
// Whether multiplier m (or identityFade) gives the table.
[[gnu::target("avx2")]] bool fadeGivesAvx2(int m, const uchar *table)
{
    __m256i v = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i differ = _mm256_setzero_si256();
    for (int i = 0; i < 256; i += 16, v = _mm256_add_epi16(v, _mm256_set1_epi16(16))) {
        const __m256i want
            = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table + i)));
        const __m256i got = m == identityFade ? v : _mm256_mulhi_epu16(v, _mm256_set1_epi16(short(m)));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(want, got));
    }
    return _mm256_testz_si256(differ, differ) != 0;
}

int fadeMultiplier(double k, const uchar *table)
{
    if (!(k >= 0 && k <= 1))
        return noFade;
    const double scaled = k * double(1 << 16);
    const int below = int(scaled), above = below + (double(below) < scaled);
    for (int m : { above, below })
        if (m < identityFade && fadeGivesAvx2(m, table))
            return m;
    return fadeGivesAvx2(identityFade, table) ? identityFade : noFade;
}

// T d of channel j for eight columns' pixels a and b.
[[gnu::target("avx2")]] inline __m256i productAvx2(__m256i av, __m256i bv, __m256i weight, int j)
{
    const __m256i aj = _mm256_and_si256(_mm256_srli_epi32(av, 8 * j), _mm256_set1_epi32(0xFF));
    const __m256i bj = _mm256_and_si256(_mm256_srli_epi32(bv, 8 * j), _mm256_set1_epi32(0xFF));
    return _mm256_mullo_epi32(weight, _mm256_sub_epi32(bj, aj));
}

// The span of a fixed row (ColumnMap::fixed) with AVX2, eight columns a turn, for entries [from, to) of
// the map; s may be read in bytes [0, readable); fade from fadeMultiplier, not noFade. A group's
// pixels a come out of the eight pixels from its first a on, and its pixels b out of the eight after
// that one, by 32-bit permutes (a column whose b is the group's first pixel has t = 0 or b = a, where
// the value is a whatever b is, so the one it gets instead does no harm); groups beyond that reach,
// or too near the row's end, gather theirs. Per channel value = a + floor(T d / 2^23) in 32-bit
// lanes, added to a in bytes (the sum is within 0..255, so wrapping cannot show), then faded by the
// multiplier in 16-bit lanes. A column where some |b - a| passes its limit is made again the double
// way.
[[gnu::target("avx2")]] void spanFixedAvx2(const uchar *s, long readable, const ColumnMap &map, int fade,
                                           double k, uchar *o, int from, int to)
{
    const __m256d kv = _mm256_set1_pd(k);
    const int *a = map.a.data(), *b = map.b.data();
    const int32_t *weight = map.weight.data();
    const uint32_t *limit = map.limit.data();
    const double *t = map.t.data();
    const __m256i bytes = _mm256_set1_epi32(0xFF);
    const __m256i multiplier = _mm256_set1_epi16(short(fade));
    int c = from;
    for (; c + 8 <= to; c += 8, o += 32) {
        const int base = a[c];
        const __m256i ai = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + c));
        const __m256i bi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + c));
        const __m256i ar = _mm256_sub_epi32(ai, _mm256_set1_epi32(base));
        const __m256i br = _mm256_sub_epi32(bi, _mm256_set1_epi32(base));
        // Offsets a - base within 0..28 and b - base within 0..32, compared unsigned.
        const __m256i beyond = _mm256_or_si256(
            _mm256_xor_si256(_mm256_max_epu32(ar, _mm256_set1_epi32(28)), _mm256_set1_epi32(28)),
            _mm256_xor_si256(_mm256_max_epu32(br, _mm256_set1_epi32(32)), _mm256_set1_epi32(32)));
        __m256i av, bv;
        if (_mm256_testz_si256(beyond, beyond) && base + 36 <= readable) {
            av = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + base)),
                                             _mm256_srli_epi32(ar, 2));
            // b = base gives index -1, the eighth pixel: harmless as above.
            bv = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + base + 4)),
                _mm256_sub_epi32(_mm256_srli_epi32(br, 2), _mm256_set1_epi32(1)));
        } else {
            av = _mm256_i32gather_epi32(reinterpret_cast<const int *>(s), ai, 1);
            bv = _mm256_i32gather_epi32(reinterpret_cast<const int *>(s), bi, 1);
        }
        const __m256i difference = _mm256_sub_epi8(_mm256_max_epu8(av, bv), _mm256_min_epu8(av, bv));
        const __m256i limits = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(limit + c));
        uint32_t redo
            = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(difference, limits), limits)));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight + c));
        // floor(T d / 2^23) of channel j in byte j.
        __m256i delta
            = _mm256_and_si256(_mm256_srai_epi32(productAvx2(av, bv, w, 0), stripWeightBits), bytes);
        delta = _mm256_or_si256(
            delta,
            _mm256_and_si256(_mm256_srai_epi32(productAvx2(av, bv, w, 1), stripWeightBits - 8),
                             _mm256_set1_epi32(0xFF00)));
        delta = _mm256_or_si256(
            delta,
            _mm256_and_si256(_mm256_srai_epi32(productAvx2(av, bv, w, 2), stripWeightBits - 16),
                             _mm256_set1_epi32(0xFF0000)));
        delta = _mm256_or_si256(
            delta,
            _mm256_and_si256(_mm256_slli_epi32(productAvx2(av, bv, w, 3), 24 - stripWeightBits),
                             _mm256_set1_epi32(int(0xFF000000u))));
        const __m256i value = _mm256_add_epi8(av, delta);
        __m256i faded = value;
        if (fade != identityFade) {
            const __m256i zero = _mm256_setzero_si256();
            faded = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(value, zero), multiplier),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(value, zero), multiplier));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), faded);
        redoPixelsAvx2(s, a + c, b + c, t + c, kv, redo, o);
    }
    for (; c < to; ++c, o += 4) {
        const __m128i p = spanPixelAvx2(s, a[c], b[c], t + c, kv);
        const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128()));
        std::memcpy(o, &word, 4);
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// table[v] = storeByte(v k) for every byte v, eight at a time; min and max clamp as storeByte does
// (max returns its second operand for NaN).
[[gnu::target(LUSTRAVA_AVX512)]] void byteTableAvx512(double k, uchar *table)
{
    const __m512d kv = _mm512_set1_pd(k);
    __m512d v = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < 256; i += 8, v = _mm512_add_pd(v, _mm512_set1_pd(8))) {
        const __m512d scaled
            = _mm512_min_pd(_mm512_max_pd(_mm512_mul_pd(v, kv), _mm512_setzero_pd()), _mm512_set1_pd(255));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(table + i),
                         _mm256_cvtepi32_epi8(_mm512_cvttpd_epi32(scaled)));
    }
}

// T d of channel j for the sixteen columns of a window (low, high), pair their channel 0 pairs' indices.
[[gnu::target(LUSTRAVA_AVX512)]] inline __m512i productAvx512(__m512i low, __m512i high, __m512i pair,
                                                              __m512i weight, int j)
{
    const __m512i ab = _mm512_maskz_permutex2var_epi8(
        0x5555555555555555, low, _mm512_add_epi32(pair, _mm512_set1_epi32(j * 0x00010001)), high);
    // (-1, 1) in 16-bit halves: b - a.
    return _mm512_mullo_epi32(weight, _mm512_madd_epi16(ab, _mm512_set1_epi32(0x0001FFFF)));
}

// Half of the 128-byte window of the row at base (0 the first 64 bytes, 1 the next), with the bytes
// from readable on as zeros and never read.
[[gnu::target(LUSTRAVA_AVX512)]] inline __m512i windowAvx512(const uchar *s, long readable, int base,
                                                             int half)
{
    const long left = readable - base - 64 * half;
    return _mm512_maskz_loadu_epi8(left >= 64     ? ~0ull
                                       : left > 0 ? (1ull << left) - 1
                                                  : 0,
                                   s + base + 64 * half);
}

// The row's byte table in four registers of 64 entries.
struct ByteTableAvx512
{
    __m512i part[4];
};

// The sixteen columns' bytes: a + floor(T d / 2^23) per channel, mapped through the row's table.
[[gnu::target(LUSTRAVA_AVX512)]] inline __m512i
fadedAvx512(__m512i av, __m512i low, __m512i high, __m512i pair, __m512i weight, const ByteTableAvx512 &table)
{
    // floor(T d / 2^23) of channel j shifted up by 8 j, in byte j.
    __m512i delta = _mm512_srai_epi32(productAvx512(low, high, pair, weight, 0), stripWeightBits);
    delta = _mm512_mask_blend_epi8(
        0x2222222222222222, delta,
        _mm512_srai_epi32(productAvx512(low, high, pair, weight, 1), stripWeightBits - 8));
    delta = _mm512_mask_blend_epi8(
        0x4444444444444444, delta,
        _mm512_srai_epi32(productAvx512(low, high, pair, weight, 2), stripWeightBits - 16));
    delta = _mm512_mask_blend_epi8(
        0x8888888888888888, delta,
        _mm512_slli_epi32(productAvx512(low, high, pair, weight, 3), 24 - stripWeightBits));
    const __m512i value = _mm512_add_epi8(av, delta);
    const __m512i lo = _mm512_permutex2var_epi8(table.part[0], value, table.part[1]);
    const __m512i hi = _mm512_permutex2var_epi8(table.part[2], value, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(value), lo, hi);
}

// The span of a fixed row (ColumnMap::fixed), sixteen columns a turn, for entries [from, to) of the
// map; s may be read in bytes [0, readable). Out of a 32-pixel window of the row, byte permutes pick
// each column's pixels a and b, and per channel the pair (a, b) in 16-bit halves, whose multiply-add
// with (-1, 1) is d = b - a. The integer form's floor(T d / 2^23) is added to a in bytes (the sum is
// within 0..255, so wrapping cannot show), and the value is mapped through the row's table. A column
// where some |b - a| reaches its threshold (the pair i0 + 1 for Q = 0, whose b is not that pixel:
// when the two are the same byte the value is a either way) is made again the double way.
[[gnu::target(LUSTRAVA_AVX512)]] void spanAvx512(const uchar *s, long readable, const ColumnMap &map,
                                                 const uchar *table, double k, uchar *o, int from, int to)
{
    const ByteTableAvx512 tables { { _mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
                                     _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192) } };
    const __m256d kv = _mm256_set1_pd(k);
    const int *a = map.a.data(), *b = map.b.data();
    const int32_t *weight = map.weight.data();
    const uint32_t *pixelIndex = map.pixelIndex.data(), *pairIndex = map.pairIndex.data();
    const uint32_t *limit = map.limit.data();
    const double *t = map.t.data();
    for (int c = from; c < to; c += 16, o += 64) {
        const int n = std::min(16, to - c);
        const __mmask16 columns = __mmask16((1u << n) - 1);
        const __mmask64 bytes = n == 16 ? ~0ull : (1ull << (4 * n)) - 1;
        const int base = a[c];
        __mmask64 redo = bytes;
        if (a[c + n - 1] - base == 4 * (n - 1)) {
            // Pixels i0 one apart (the offsets rise at least a pixel each or at most one each, as the
            // step is above or below 1, so the ends tell): a is the row's own run, and b the same
            // moved on by a pixel, out of this load and the next one. A row just made is read at the
            // offsets it was written at: a load across two of its stores would wait for them.
            const __m512i av = windowAvx512(s, readable, base, 0);
            const __m512i next = windowAvx512(s, readable, base, 1);
            const __m512i bv = _mm512_alignr_epi32(next, av, 1);
            const __m512i difference = _mm512_sub_epi8(_mm512_max_epu8(av, bv), _mm512_min_epu8(av, bv));
            redo = _mm512_cmpgt_epu8_mask(difference, _mm512_maskz_loadu_epi32(columns, limit + c)) & bytes;
            const __m512i w = _mm512_maskz_loadu_epi32(columns, weight + c);
            const __m512i pair = _mm512_set1_epi32(0x00400000); // a from the first, b from the second
            const __m512i column
                = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     _mm512_set1_epi32(0x00040004));
            const __m512i index = _mm512_add_epi32(pair, column);
            _mm512_mask_storeu_epi8(o, bytes, fadedAvx512(av, av, bv, index, w, tables));
        } else if (a[c + n - 1] + 4 - base <= 124) {
            // The window holds the group's samples when its last pair starts within 31 pixels of base.
            const __m512i low = windowAvx512(s, readable, base, 0);
            const __m512i high = windowAvx512(s, readable, base, 1);
            const __m512i pixel = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(columns, pixelIndex + c),
                                                   _mm512_set1_epi32(int(uint32_t(base) * 0x01010101u)));
            const __m512i pair = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(columns, pairIndex + c),
                                                  _mm512_set1_epi32(int(uint32_t(base) * 0x00010001u)));
            const __m512i w = _mm512_maskz_loadu_epi32(columns, weight + c);
            const __m512i av = _mm512_permutex2var_epi8(low, pixel, high);
            const __m512i bv
                = _mm512_permutex2var_epi8(low, _mm512_add_epi32(pixel, _mm512_set1_epi32(0x04040404)), high);
            const __m512i difference = _mm512_sub_epi8(_mm512_max_epu8(av, bv), _mm512_min_epu8(av, bv));
            redo = _mm512_cmpgt_epu8_mask(difference, _mm512_maskz_loadu_epi32(columns, limit + c)) & bytes;
            _mm512_mask_storeu_epi8(o, bytes, fadedAvx512(av, low, high, pair, w, tables));
        }
        redoPixelsAvx2(s, a + c, b + c, t + c, kv, redo, o);
    }
}

#pragma GCC diagnostic pop

#endif

// Columns [lo, hi] of strip row y (out: the row's first pixel); each column's bytes are the same
// whatever range it is made in.
void fastRow(const uchar *s, uchar *out, int y, int h2, int w, int W2, int c, const ReflectionParameters &p,
             ColumnMap &map, int lo, int hi)
{
    const double k = stripRowFactor(y, h2, p);
    std::array<uchar, 256> lut;
    // storeByte(v k) rises with v: when 255 stores 0, every byte does.
    const bool any = storeByte(255 * k) != 0;
#if LUSTRAVA_X86_KERNELS
    if (activeKernels() >= Kernels::Avx512)
        byteTableAvx512(k, lut.data());
    else if (activeKernels() >= Kernels::Avx2)
        byteTableAvx2(k, lut.data());
    else
#endif
        for (int v = 0; v < 256; ++v)
            lut[v] = storeByte(v * k);
    if (!any) {
        std::memset(out + lo * 4, 0, size_t(hi - lo + 1) * 4); // the row is transparent
        return;
    }
    const RowGeometry g = rowGeometry(y, h2, c, w, W2);
    if (!map.built || map.inset != int(g.left) || map.lo != lo || map.hi != hi)
        map.build(g, int(g.left), w, W2, lo, hi);
    const int n = map.last - map.first + 1;
    if (n <= 0) {
        std::memset(out + lo * 4, 0, size_t(hi - lo + 1) * 4);
        return;
    }
    // Columns outside the span are transparent; everything inside is written below.
    std::memset(out + lo * 4, 0, size_t(map.first - lo) * 4);
    if (map.last < hi)
        std::memset(out + (map.last + 1) * 4, 0, size_t(hi - map.last) * 4);
    uchar *o = out + map.first * 4;
#if LUSTRAVA_X86_KERNELS
    if (map.fixed && activeKernels() >= Kernels::Avx512) {
        spanAvx512(s, long(w) * 4, map, lut.data(), k, o, 0, n);
        return;
    }
    if (map.fixed) {
        const int fade = fadeMultiplier(k, lut.data());
        if (fade != noFade) {
            spanFixedAvx2(s, long(w) * 4, map, fade, k, o, 0, n);
            return;
        }
    }
    if (activeKernels() >= Kernels::Avx2) {
        spanAvx2(s, map, k, o);
        return;
    }
#endif
    for (int k2 = 0; k2 < n; ++k2, o += 4) {
        const double t = map.t[k2];
        if (t < 0) {
            std::memset(o, 0, 4);
            continue;
        }
        const uchar *a = s + map.i0[k2] * 4;
        const uchar *b = s + map.i1[k2] * 4;
        if (t == 0) {
            o[0] = lut[a[0]], o[1] = lut[a[1]], o[2] = lut[a[2]], o[3] = lut[a[3]];
            continue;
        }
        for (int j = 0; j < 4; ++j)
            o[j] = lut[int(t * (b[j] - a[j]) + a[j])];
    }
}

} // namespace

std::optional<int> stripSpread(float perspectiveWidth, int w)
{
    const double c = double(perspectiveWidth) / 100 * w;
    if (!(std::abs(c) < INT_MAX / 4))
        return std::nullopt;
    return int(c);
}

double stripRowFactor(int y, int h2, const ReflectionParameters &p)
{
    const double F = double(p.start * float(h2 - 1)) / 100;
    const float e = p.gradient / 10.0f;
    float ratio = 1;
    if (h2 > 1) {
        const double v = std::clamp(double(h2 - 1 - y) + F, 0.0, double(h2 - 1));
        ratio = float(v) / float(h2 - 1);
    }
    return double(std::pow(ratio, e) * p.alpha) / 255;
}

namespace {

using RowAt = std::function<const uchar *(int y, uchar *scratch)>;

// prefetch, when given, asks for row y's pixels ahead of their use.
Bitmap spreadAndFadeRows(const RowAt &rowAt, int w, int h2, const ReflectionParameters &p, QImage *into,
                         const std::function<void(int y)> &prefetch)
{
    if (w <= 0 || h2 <= 0)
        return {};
    const std::optional<int> c = stripSpread(p.perspectiveWidth, w);
    if (!c)
        return {};
    const qint64 wide = qint64(w) + 2 * qint64(*c);
    if (wide <= 0 || wide > maxCanvasPixels / h2)
        return {};
    const int W2 = int(wide);
    // The fast rows write every byte; the plain ones only their spans.
    const bool plain = activeKernels() == Kernels::Plain;
    const bool given = into && into->width() == W2 && into->height() == h2
        && into->format() == QImage::Format_RGBA8888_Premultiplied && !plain;
    QImage allocated;
    if (!given)
        allocated = allocateResultImage(W2, h2, plain ? Contents::Zeroed : Contents::Uninitialized);
    // Writing through a copy of the given image would detach it from the memory it stands for.
    QImage &out = given ? *into : allocated;
    if (out.isNull())
        return {};
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    if (plain) {
        std::vector<uchar> scratch(size_t(w) * 4);
        for (int y = 0; y < h2; ++y)
            plainRow(rowAt(y, scratch.data()), bits + y * stride, y, h2, w, W2, *c, p);
    } else {
        // A map of a very wide row's columns would be many times its pixels: such rows are made a
        // chunk of columns at a time, each chunk's map made again for every row.
        constexpr int chunkColumns = 1 << 16;
        parallelRows(h2, [&](int begin, int end) {
            ColumnMap map;
            std::vector<uchar> scratch(size_t(w) * 4);
            for (int y = begin; y < end; ++y) {
                // A row takes about as long as fetching one from memory.
                if (prefetch && y + 2 < end)
                    prefetch(y + 2);
                const uchar *row = rowAt(y, scratch.data());
                if (W2 <= chunkColumns) {
                    fastRow(row, bits + y * stride, y, h2, w, W2, *c, p, map, 0, W2 - 1);
                    continue;
                }
                for (int lo = 0; lo < W2; lo += chunkColumns)
                    fastRow(row, bits + y * stride, y, h2, w, W2, *c, p, map, lo,
                            std::min(W2 - 1, lo + chunkColumns - 1));
            }
        });
    }
    return Bitmap(std::move(out));
}

} // namespace

Bitmap spreadAndFade(const Bitmap &squashedInput, const ReflectionParameters &p, QImage *into)
{
    const Bitmap squashed = squashedInput.toResultLayout();
    if (squashed.isNull())
        return {};
    const auto prefetch = [&](int y) {
        const uchar *row = squashed.row(y);
        for (qsizetype i = 0; i < qsizetype(squashed.width()) * 4; i += 64)
            __builtin_prefetch(row + i);
    };
    return spreadAndFadeRows([&](int y, uchar *) { return squashed.row(y); }, squashed.width(),
                             squashed.height(), p, into, prefetch);
}

Bitmap spreadAndFade(const RowSource &rows, const ReflectionParameters &p, QImage *into)
{
    return spreadAndFadeRows([&](int y, uchar *scratch) { return rows.row(y, scratch); }, rows.width(),
                             rows.height(), p, into, [&](int y) { rows.prefetch(y, 0, rows.width()); });
}

} // namespace lustrava

namespace lustrava {

namespace {

// The block of spreadAndFadeBlock. When given (StripBlocks), factors holds stripRowFactor of every
// row, tables each row's table of storeByte(v k) (256 bytes a row), divisors stripSpanDivisors of each
// inset's span (from the smaller of 0 and c on).
void stripBlock(const RowSource &rows, const ReflectionParameters &p, const double *factors,
                const uchar *tables, const StripSpanDivisors *divisors, int first, int count, int firstRow,
                int rowCount, uchar *out, qsizetype stride, const std::pair<int, int> *spans)
{
    const int w = rows.width(), h2 = rows.height();
    const std::optional<int> c = stripSpread(p.perspectiveWidth, w);
    if (!c || w <= 0 || count <= 0 || rowCount <= 0 || firstRow < 0 || firstRow + rowCount > h2)
        return;
    const int W2 = int(qint64(w) + 2 * qint64(*c));
    const int end = first + count - 1;
    std::vector<uchar> segment;
    std::array<uchar, 256> table;
    ColumnMap map;
#if LUSTRAVA_X86_KERNELS
    const bool wide = activeKernels() >= Kernels::Avx2;
#endif
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        // The row's columns [lo, hi), counted from first; an empty span may hold any two numbers.
        int lo = 0, hi = count;
        if (spans) {
            const int from = std::max(spans[y - firstRow].first, first);
            const int to = std::min(spans[y - firstRow].second, end + 1);
            if (from >= to)
                continue;
            lo = from - first, hi = to - first;
        }
        uchar *o = out + (y - firstRow) * stride;
        const double k = factors ? factors[y] : stripRowFactor(y, h2, p);
        // storeByte(v k) rises with v: when 255 stores 0, every byte does and the row is transparent.
        if (storeByte(255 * k) == 0) {
            std::memset(o + lo * 4, 0, size_t(hi - lo) * 4);
            continue;
        }
        const RowGeometry g = rowGeometry(y, h2, *c, w, W2);
        if (!map.built || map.inset != int(g.left) || first + lo < map.first || first + hi - 1 > map.last) {
            // Built for the columns of the rows ahead that share this inset, and those alone.
            int left = first + lo, right = first + hi - 1;
            for (int z = y + 1; spans && z < firstRow + rowCount; ++z) {
                if (int(rowGeometry(z, h2, *c, w, W2).left) != int(g.left))
                    break;
                left = std::min(left, std::max(spans[z - firstRow].first, first));
                right = std::max(right, std::min(spans[z - firstRow].second, end + 1) - 1);
            }
            map.build(g, int(g.left), w, W2, left, right,
                      divisors ? &divisors[int(g.left) - std::min(0, *c)] : nullptr);
        }
        // The map's entries [from, to) for the row's columns.
        int from = std::max(0, first + lo - map.first);
        int to = std::min(map.last - map.first + 1, first + hi - map.first);
        while (from < to && map.t[from] < 0)
            ++from;
        while (to > from && map.t[to - 1] < 0)
            --to;
            // The columns outside the entries are transparent, and so are skipped ones within them.
#if LUSTRAVA_X86_KERNELS
        const bool clearAll = !wide || from >= to;
#else
        const bool clearAll = true;
#endif
        if (clearAll) {
            std::memset(o + lo * 4, 0, size_t(hi - lo) * 4);
        } else {
            const int spanFirst = map.first - first + from, spanEnd = map.first - first + to;
            std::memset(o + lo * 4, 0, size_t(std::max(0, spanFirst - lo)) * 4);
            if (hi > spanEnd)
                std::memset(o + spanEnd * 4, 0, size_t(hi - spanEnd) * 4);
        }
        if (from >= to)
            continue;
        // The span of the squashed row that these columns read: the sample points move one way along
        // the row, so its ends bound it.
        const int sLo = std::min(map.i0[from], map.i0[to - 1]);
        const int sHi = std::max(map.i1[from], map.i1[to - 1]);
        // The rows below read about the same columns; their source rows come from memory a page each.
        rows.prefetch(y + 3, sLo, sHi - sLo + 1);
        segment.resize(size_t(sHi - sLo + 1) * 4);
        // Indexed by the squashed row's own columns.
        const uchar *row = rows.spanAt(y, sLo, sHi - sLo + 1, segment.data()) - sLo * 4;
        uchar *px = o + (map.first - first) * 4;
#if LUSTRAVA_X86_KERNELS
        if (map.fixed && activeKernels() >= Kernels::Avx512) {
            const uchar *rowTable = tables ? tables + size_t(y) * 256 : table.data();
            if (!tables)
                byteTableAvx512(k, table.data());
            // The span's samples are its ends' and those between; the window reads no further.
            spanAvx512(row, long(sHi + 1) * 4, map, rowTable, k, px + from * 4, from, to);
            continue;
        }
        if (map.fixed) {
            const uchar *rowTable = tables ? tables + size_t(y) * 256 : table.data();
            if (!tables)
                byteTableAvx2(k, table.data());
            const int fade = fadeMultiplier(k, rowTable);
            if (fade != noFade) {
                spanFixedAvx2(row, long(sHi + 1) * 4, map, fade, k, px + from * 4, from, to);
                continue;
            }
        }
        if (wide) {
            spanAvx2(row, map, k, px + from * 4, from, to);
            continue;
        }
#endif
        px += from * 4;
        for (int k2 = from; k2 < to; ++k2, px += 4) {
            const double t = map.t[k2];
            if (t < 0)
                continue;
            const uchar *a = row + map.i0[k2] * 4, *b = row + map.i1[k2] * 4;
            for (int j = 0; j < 4; ++j)
                px[j] = storeByte(int(t * (b[j] - a[j]) + a[j]) * k);
        }
    }
}

} // namespace

void spreadAndFadeBlock(const RowSource &rows, const ReflectionParameters &p, int first, int count,
                        int firstRow, int rowCount, uchar *out, qsizetype stride,
                        const std::pair<int, int> *spans)
{
    stripBlock(rows, p, nullptr, nullptr, nullptr, first, count, firstRow, rowCount, out, stride, spans);
}

StripBlocks::StripBlocks(RowSource rows, const ReflectionParameters &parameters)
    : m_rows(std::move(rows)), m_parameters(parameters)
{
    const int w = m_rows.width(), h2 = std::max(0, m_rows.height());
    const std::optional<int> c = stripSpread(parameters.perspectiveWidth, w);
    // Each row's factor, where a row's pixels outweigh it; a narrow strip works its rows' out as it goes.
    if (c && qint64(w) + 2 * qint64(*c) >= RowSource::narrowestTabled) {
        m_factors.resize(size_t(h2));
        for (int y = 0; y < h2; ++y)
            m_factors[size_t(y)] = stripRowFactor(y, h2, parameters);
    }
#if LUSTRAVA_X86_KERNELS
    // What the integer form's rows share: made for the kernels in use now.
    // The tables at most 4 MB and a small part of the strip they make.
    if (activeKernels() >= Kernels::Avx2 && c && w >= 1 && std::abs(qint64(*c)) <= maxFixedStripSpan
        && qint64(w) + 2 * qint64(*c) >= 1024 && h2 <= 16384) {
        m_tables.resize(size_t(h2) * 256);
        for (int y = 0; y < h2; ++y) {
            uchar *table = m_tables.data() + size_t(y) * 256;
            if (activeKernels() >= Kernels::Avx512)
                byteTableAvx512(m_factors[size_t(y)], table);
            else
                byteTableAvx2(m_factors[size_t(y)], table);
        }
        // Insets from min(0, c) to max(0, c); a span beyond the integer form's bounds is left unworked.
        const int W2 = int(qint64(w) + 2 * qint64(*c));
        for (int u = std::min(0, *c); u <= std::max(0, *c); ++u) {
            const qint64 span = qint64(W2) - 2 * qint64(u);
            m_divisors.push_back(stripRowFitsFixedPoint(w, int(std::clamp<qint64>(span, 0, INT_MAX)))
                                     ? stripSpanDivisors(w, int(span))
                                     : StripSpanDivisors {});
        }
    }
#endif
}

void StripBlocks::block(int first, int count, int firstRow, int rowCount, uchar *out, qsizetype stride,
                        const std::pair<int, int> *spans) const
{
    stripBlock(m_rows, m_parameters, m_factors.empty() ? nullptr : m_factors.data(),
               m_tables.empty() ? nullptr : m_tables.data(), m_divisors.empty() ? nullptr : m_divisors.data(),
               first, count, firstRow, rowCount, out, stride, spans);
}

} // namespace lustrava

/*
 * Turns rows of four-byte pixels into PNG scanline bytes: premultiplied colours are divided by
 * their alpha, then the five PNG filters are costed by the summed magnitudes of their residuals
 * and the cheapest is applied. A whole row goes through straightRow and filterRow, which costs and
 * applies in one call. A row cut in pieces has the costs of its pieces added up first, then one
 * filter chosen, then that filter applied to each piece. The vector routines return how much they
 * covered, and plain loops finish from there. The filters read the four bytes before cur and prev,
 * so the caller must have the left pixel there, or zeros at the row's start.
 */
#include "PngRowFilter.h"

#include "Kernels.h"
#include "kernels/PngFilterVectors.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lustrava::PngRows {

namespace {

// straight[alpha][component] for premultiplied components, rounded to nearest.
struct UnpremultiplyTable
{
    // Indexed by alpha first, so the three colour components of one pixel share a row. Alpha 128
    // with component 64 gives (16320 + 64) / 128 = 128; a component above its alpha, such as 200
    // with alpha 100, comes to 510 and is capped at 255.
    uint8_t straight[256][256];
    UnpremultiplyTable()
    {
        // Alpha is the divisor in the loop below, which therefore starts at 1; alpha 0 maps every
        // component to zero here.
        std::memset(straight[0], 0, sizeof straight[0]);
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                straight[a][c] = uint8_t(std::min(255, (c * 255 + a / 2) / a));
    }
};

const UnpremultiplyTable &unpremultiplyTable()
{
    // Built on the first call. The language makes that initialisation happen once even when
    // several band threads arrive together, and afterwards the table is only read.
    static const UnpremultiplyTable table;
    return table;
}

inline uint32_t magnitude(uint8_t v)
{
    // A residual wraps modulo 256, so 250 stands for -6 and costs 6. The largest cost of a byte is
    // 128, for the value 128.
    return v < 128 ? v : 256u - v;
}

inline uint8_t paeth(int a, int b, int c)
{
    // These are the distances of a + b - c from a, b and c. With a = 10, b = 20, c = 12 the
    // estimate is 18, the distances are 8, 2 and 6, and b is chosen.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    // Ties go to a, then b, then c. A PNG decoder breaks them in the same order, so changing a
    // comparison here would corrupt the decoded row.
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The plain definitions, for the bytes [i, n) that the vector code leaves.
void costScalar(const uint8_t *cur, const uint8_t *prev, qsizetype i, qsizetype n, uint64_t cost[5])
{
    // The left neighbour is four bytes back because a pixel has four bytes. At i = 0 this reads
    // before the row, into the padding or the pixel that the caller placed there.
    for (; i < n; ++i) {
        const int a = cur[i - 4], b = prev[i], c = prev[i - 4], x = cur[i];
        cost[0] += magnitude(uint8_t(x));
        cost[1] += magnitude(uint8_t(x - a));
        cost[2] += magnitude(uint8_t(x - b));
        // The sum is taken in int, so it keeps its ninth bit: 255 and 254 average to 254.
        cost[3] += magnitude(uint8_t(x - ((a + b) >> 1)));
        cost[4] += magnitude(uint8_t(x - paeth(a, b, c)));
    }
}

void applyScalar(int type, const uint8_t *cur, const uint8_t *prev, qsizetype i, qsizetype n, uint8_t *out)
{
    for (; i < n; ++i) {
        const int a = cur[i - 4], b = prev[i], c = prev[i - 4], x = cur[i];
        // Any type other than 1, 2 or 3 is treated as Paeth. Type 0 has to be handled by the
        // caller, as filterRow and applyFilter do with a copy.
        const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) >> 1 : paeth(a, b, c);
        // The difference is kept modulo 256; the decoder adds the same prediction modulo 256 and
        // gets x back.
        out[i] = uint8_t(x - predicted);
    }
}

#ifdef __SSE2__
// The byte's distance from zero as a signed value, summed in two 64-bit lanes.
inline __m128i magnitudeSum(__m128i v)
{
    // SSE2 has no absolute value for bytes. The unsigned minimum of v and -v gives it: for 250 the
    // pair is 250 and 6. The sum of absolute differences against zero then adds each group of
    // eight bytes into a 64-bit lane.
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline __m128i abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// The Paeth predictor of eight samples widened to 16 bits.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    // Samples are at most 255, so the differences stay within 510 either way and fit signed 16-bit
    // lanes.
    const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // This is the negation of the scalar test pa <= pb && pa <= pc. Strict comparisons leave ties
    // with a, and likewise with b in the next line.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i useC = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

inline __m128i paeth8(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low
        = paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high
        = paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    // The low and high halves come back in their original order, and since each value is one of
    // the input samples, the saturating pack changes nothing.
    return _mm_packus_epi16(low, high);
}

// The rounded-up average less the carried-out low bit is the truncated one.
inline __m128i mean8(__m128i a, __m128i b)
{
    // For 5 and 8 the instruction gives 7, the lowest bits differ, and 7 - 1 = 6 matches (5 + 8)
    // >> 1.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i load(const uint8_t *p)
{
    // The load must accept unaligned addresses, as the left neighbours are read four bytes before
    // the current ones.
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

qsizetype costSse2(const uint8_t *cur, const uint8_t *prev, qsizetype n, uint64_t cost[5])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sums[5] = { zero, zero, zero, zero, zero };
    qsizetype i = 0;
    // Only full steps of 16 bytes are taken; the returned count tells costScalar where to resume.
    for (; i + 16 <= n; i += 16) {
        const __m128i x = load(cur + i), a = load(cur + i - 4), b = load(prev + i), c = load(prev + i - 4);
        sums[0] = _mm_add_epi64(sums[0], magnitudeSum(x));
        sums[1] = _mm_add_epi64(sums[1], magnitudeSum(_mm_sub_epi8(x, a)));
        sums[2] = _mm_add_epi64(sums[2], magnitudeSum(_mm_sub_epi8(x, b)));
        sums[3] = _mm_add_epi64(sums[3], magnitudeSum(_mm_sub_epi8(x, mean8(a, b))));
        sums[4] = _mm_add_epi64(sums[4], magnitudeSum(_mm_sub_epi8(x, paeth8(a, b, c))));
    }
    for (int f = 0; f < 5; ++f) {
        uint64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), sums[f]);
        // Added to what is already in cost, not stored over it, so that the pieces of one row can
        // share the array.
        cost[f] += lanes[0] + lanes[1];
    }
    return i;
}

qsizetype applySse2(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n, uint8_t *out)
{
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = load(cur + i), a = load(cur + i - 4), b = load(prev + i);
        // The upper-left neighbours are loaded for Paeth alone, as the other filters have no use
        // for them.
        const __m128i predicted = type == 1 ? a
            : type == 2                     ? b
            : type == 3                     ? mean8(a, b)
                                            : paeth8(a, b, load(prev + i - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(x, predicted));
    }
    return i;
}

// The same 32 bytes at a time. The signed absolute value of -128 is 128 read unsigned, as wanted.
[[gnu::target("avx2")]] inline __m256i magnitudeSum(__m256i v)
{
    return _mm256_sad_epu8(_mm256_abs_epi8(v), _mm256_setzero_si256());
}

[[gnu::target("avx2")]] inline __m256i distance8(__m256i x, __m256i y)
{
    // One of the two saturating differences is zero, so the OR is the absolute difference: for 10
    // and 200 it joins 0 and 190.
    return _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
}

// The Paeth predictor in bytes. With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, and |p - c| is
// their sum when a and b lie on the same side of c, else their difference. The sum saturating at 255
// changes no comparison, as the other two are at most 255.
[[gnu::target("avx2")]] inline __m256i paeth8(__m256i a, __m256i b, __m256i c)
{
    const __m256i pa = distance8(b, c), pb = distance8(a, c);
    const __m256i aAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(a, c), a);
    const __m256i bAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(b, c), b);
    // A value equal to c counts as above it. That cannot change the result: one of pa and pb is
    // then zero, and their sum equals their difference.
    const __m256i sameSide = _mm256_cmpeq_epi8(aAbove, bAbove);
    const __m256i pc = _mm256_blendv_epi8(distance8(pa, pb), _mm256_adds_epu8(pa, pb), sameSide);
    const __m256i zero = _mm256_setzero_si256();
    // x <= y when x less y saturates to zero.
    const __m256i useA = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(pa, pb), zero),
                                          _mm256_cmpeq_epi8(_mm256_subs_epu8(pa, pc), zero));
    const __m256i useB = _mm256_cmpeq_epi8(_mm256_subs_epu8(pb, pc), zero);
    // The choice of a is laid over the choice between b and c, which keeps the scalar order for
    // ties.
    return _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, useB), a, useA);
}

[[gnu::target("avx2")]] inline __m256i mean8(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

[[gnu::target("avx2")]] inline __m256i load256(const uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Also writes the average filter's bytes to averaged, the filter photos choose most.
[[gnu::target("avx2")]] qsizetype costAvx2(const uint8_t *cur, const uint8_t *prev, qsizetype n,
                                           uint64_t cost[5], uint8_t *averaged)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums[5] = { zero, zero, zero, zero, zero };
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = load256(cur + i), a = load256(cur + i - 4), b = load256(prev + i),
                      c = load256(prev + i - 4);
        sums[0] = _mm256_add_epi64(sums[0], magnitudeSum(x));
        sums[1] = _mm256_add_epi64(sums[1], magnitudeSum(_mm256_sub_epi8(x, a)));
        sums[2] = _mm256_add_epi64(sums[2], magnitudeSum(_mm256_sub_epi8(x, b)));
        const __m256i mean = _mm256_sub_epi8(x, mean8(a, b));
        // Kept because filterRow passes its output row here: if the average filter wins, these
        // bytes are already in place. Bytes from the returned count onwards are not written.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(averaged + i), mean);
        sums[3] = _mm256_add_epi64(sums[3], magnitudeSum(mean));
        sums[4] = _mm256_add_epi64(sums[4], magnitudeSum(_mm256_sub_epi8(x, paeth8(a, b, c))));
    }
    for (int f = 0; f < 5; ++f) {
        uint64_t lanes[4];
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), sums[f]);
        cost[f] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return i;
}

[[gnu::target("avx2")]] qsizetype applyAvx2(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n,
                                            uint8_t *out)
{
    qsizetype i = 0;
    // Up to 31 bytes remain after this loop for applyScalar.
    for (; i + 32 <= n; i += 32) {
        const __m256i x = load256(cur + i), a = load256(cur + i - 4), b = load256(prev + i);
        const __m256i predicted = type == 1 ? a
            : type == 2                     ? b
            : type == 3                     ? mean8(a, b)
                                            : paeth8(a, b, load256(prev + i - 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_sub_epi8(x, predicted));
    }
    return i;
}

// GCC 12 takes the placeholders of its own 512-bit intrinsics for uninitialised values when they are
// enabled per function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define LUSTRAVA_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

// The same 64 bytes at a time, the choices made with masks.
[[LUSTRAVA_AVX512]] inline __m512i magnitudeSum(__m512i v)
{
    return _mm512_sad_epu8(_mm512_abs_epi8(v), _mm512_setzero_si512());
}

[[LUSTRAVA_AVX512]] inline __m512i distance8(__m512i x, __m512i y)
{
    return _mm512_sub_epi8(_mm512_max_epu8(x, y), _mm512_min_epu8(x, y));
}

[[LUSTRAVA_AVX512]] inline __m512i paeth8(__m512i a, __m512i b, __m512i c)
{
    const __m512i pa = distance8(b, c), pb = distance8(a, c);
    // A bit is set when both comparisons agree, that is when a and b are both at or above c, or
    // both below it.
    const __mmask64 sameSide = _kxnor_mask64(_mm512_cmpge_epu8_mask(a, c), _mm512_cmpge_epu8_mask(b, c));
    const __m512i pc = _mm512_mask_blend_epi8(sameSide, distance8(pa, pb), _mm512_adds_epu8(pa, pb));
    const __mmask64 useA = _mm512_cmple_epu8_mask(pa, pb) & _mm512_cmple_epu8_mask(pa, pc);
    const __mmask64 useB = _mm512_cmple_epu8_mask(pb, pc);
    return _mm512_mask_blend_epi8(useA, _mm512_mask_blend_epi8(useB, c, b), a);
}

[[LUSTRAVA_AVX512]] inline __m512i mean8(__m512i a, __m512i b)
{
    return _mm512_sub_epi8(_mm512_avg_epu8(a, b),
                           _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi8(1)));
}

[[LUSTRAVA_AVX512]] inline __m512i load512(const uint8_t *p)
{
    return _mm512_loadu_si512(p);
}

// One step of 64 bytes: adds the five filters' magnitudes and gives the average filter's bytes.
[[LUSTRAVA_AVX512]] inline __m512i costStep(__m512i x, __m512i a, __m512i b, __m512i c, __m512i sums[5])
{
    // Filter 0 predicts zero, so its residual is the sample itself.
    sums[0] = _mm512_add_epi64(sums[0], magnitudeSum(x));
    sums[1] = _mm512_add_epi64(sums[1], magnitudeSum(_mm512_sub_epi8(x, a)));
    sums[2] = _mm512_add_epi64(sums[2], magnitudeSum(_mm512_sub_epi8(x, b)));
    const __m512i mean = _mm512_sub_epi8(x, mean8(a, b));
    sums[3] = _mm512_add_epi64(sums[3], magnitudeSum(mean));
    sums[4] = _mm512_add_epi64(sums[4], magnitudeSum(_mm512_sub_epi8(x, paeth8(a, b, c))));
    return mean;
}

// The whole row: the last bytes under 64 are loaded with a mask, zero beyond the row, where every filter
// gives zero and adds nothing.
[[LUSTRAVA_AVX512]] qsizetype costAvx512(const uint8_t *cur, const uint8_t *prev, qsizetype n,
                                         uint64_t cost[5], uint8_t *averaged)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i sums[5] = { zero, zero, zero, zero, zero };
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i mean = costStep(load512(cur + i), load512(cur + i - 4), load512(prev + i),
                                      load512(prev + i - 4), sums);
        _mm512_storeu_si512(averaged + i, mean);
    }
    if (i < n) {
        // Between 1 and 63 bytes are left here, so the shift stays below the width of the type.
        // With n = 100 the loop stops at 64 and the lowest 36 bits are set.
        const __mmask64 rest = (uint64_t(1) << (n - i)) - 1;
        // Bytes outside the mask are not accessed, so the loads cannot fault beyond the end of the
        // row.
        const __m512i mean = costStep(
            _mm512_maskz_loadu_epi8(rest, cur + i), _mm512_maskz_loadu_epi8(rest, cur + i - 4),
            _mm512_maskz_loadu_epi8(rest, prev + i), _mm512_maskz_loadu_epi8(rest, prev + i - 4), sums);
        _mm512_mask_storeu_epi8(averaged + i, rest, mean);
        // Reports the whole row as covered, which leaves costScalar nothing to do.
        i = n;
    }
    for (int f = 0; f < 5; ++f) {
        uint64_t lanes[8];
        _mm512_storeu_si512(lanes, sums[f]);
        for (uint64_t lane : lanes)
            cost[f] += lane;
    }
    return i;
}

[[LUSTRAVA_AVX512]] inline __m512i applyStep(int type, __m512i x, __m512i a, __m512i b, __m512i c)
{
    // Types follow the same rule as in applyScalar: whatever is not 1, 2 or 3 means Paeth.
    const __m512i predicted = type == 1 ? a : type == 2 ? b : type == 3 ? mean8(a, b) : paeth8(a, b, c);
    return _mm512_sub_epi8(x, predicted);
}

// The whole row, its last bytes under a mask.
[[LUSTRAVA_AVX512]] qsizetype applyAvx512(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n,
                                          uint8_t *out)
{
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512(out + i,
                            applyStep(type, load512(cur + i), load512(cur + i - 4), load512(prev + i),
                                      load512(prev + i - 4)));
    if (i < n) {
        const __mmask64 rest = (uint64_t(1) << (n - i)) - 1;
        // The masked store matters as much as the masked loads: the bytes after this row belong to
        // the next one in the band's buffer, or lie past its end.
        _mm512_mask_storeu_epi8(out + i, rest,
                                applyStep(type, _mm512_maskz_loadu_epi8(rest, cur + i),
                                          _mm512_maskz_loadu_epi8(rest, cur + i - 4),
                                          _mm512_maskz_loadu_epi8(rest, prev + i),
                                          _mm512_maskz_loadu_epi8(rest, prev + i - 4)));
        i = n;
    }
    return i;
}
#endif

} // namespace

namespace {

void straightPixels(const UnpremultiplyTable &table, const uchar *s, int count, uchar *o)
{
    // The count is in pixels, and zero is fine: the vector paths often leave nothing over.
    for (int i = 0; i < count; ++i, s += 4, o += 4) {
        const uint8_t a = s[3];
        // A shortcut with the same result as the table, where (c * 255 + 127) / 255 is c for alpha
        // 255.
        if (a == 255) {
            std::memcpy(o, s, 4);
            continue;
        }
        const uint8_t *t = table.straight[a];
        o[0] = t[s[0]];
        o[1] = t[s[1]];
        o[2] = t[s[2]];
        o[3] = a;
    }
}

} // namespace

#ifdef __SSE2__
// Eight pixels at a time: each component divided by its alpha in single precision. The quotient's floor
// is exact: (c * 255 + a / 2) / a is either whole or at least 1 / a below the next whole number, far more
// than the rounding of a correctly rounded division of numbers this small can cover. A zero alpha gives
// zero, a component over its alpha saturates, as the table does.
[[gnu::target("avx2")]] void straightAvx2(const uchar *src, int width, uchar *out, int &done)
{
    // Read as a little-endian 32-bit value, a pixel has its alpha in the top byte and its first
    // component in the lowest.
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u)), low = _mm256_set1_epi32(0xff);
    const __m256i most = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
    const __m256 scale = _mm256_set1_ps(255.0f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        // The picture comes from memory, not the cache: asking a page ahead keeps the loads from
        // waiting (a hint only, never a fault, past the row too).
        _mm_prefetch(reinterpret_cast<const char *>(src + x * 4 + 4096), _MM_HINT_T0);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x * 4));
        __m256i result = v;
        // True when all eight alphas are zero. The test after it is true when all eight are 255,
        // and then v is stored unchanged; only mixed groups pay for the divisions.
        if (_mm256_testz_si256(v, opaque)) {
            // Transparent beside a tilted picture: zero, whatever the components say.
            result = zero;
        } else if (!_mm256_testc_si256(v, opaque)) {
            const __m256i alpha = _mm256_srli_epi32(v, 24);
            const __m256 divisor = _mm256_cvtepi32_ps(alpha);
            const __m256 half = _mm256_cvtepi32_ps(_mm256_srli_epi32(alpha, 1));
            // Lanes with zero alpha divide by zero below, and the conversion to integer yields a
            // meaningless value. This mask clears them afterwards.
            const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
            result = _mm256_slli_epi32(alpha, 24);
            for (int k = 0; k < 3; ++k) {
                const __m256i c = _mm256_and_si256(_mm256_srli_epi32(v, 8 * k), low);
                // At most 65025 + 127, which single precision holds exactly. The half of alpha is
                // an integer division, as in the table: alpha 5 adds 2.
                const __m256 n = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(c), scale), half);
                __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(n, divisor));
                q = _mm256_andnot_si256(clear, _mm256_min_epi32(q, most));
                result = _mm256_or_si256(result, _mm256_slli_epi32(q, 8 * k));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x * 4), result);
    }
    // Counted in pixels, not bytes; the caller scales it by four and finishes the row with the
    // table.
    done = x;
}

// Sixteen pixels at a time, the same arithmetic.
[[LUSTRAVA_AVX512]] void straightAvx512(const uchar *src, int width, uchar *out, int &done)
{
    const __m512i opaque = _mm512_set1_epi32(int(0xff000000u)), low = _mm512_set1_epi32(0xff);
    const __m512i most = _mm512_set1_epi32(255);
    const __m512 scale = _mm512_set1_ps(255.0f);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        _mm_prefetch(reinterpret_cast<const char *>(src + x * 4 + 4096), _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(src + x * 4);
        // Lanes with some alpha; of those, lanes not opaque.
        const __mmask16 seen = _mm512_test_epi32_mask(v, opaque);
        // With alpha in the top byte, an unsigned value below 0xff000000 means alpha under 255,
        // whatever the colours.
        const __mmask16 partial = _mm512_cmplt_epu32_mask(v, opaque) & seen;
        // Opaque lanes are final here and lanes without alpha become zero.
        __m512i result = _mm512_maskz_mov_epi32(seen, v);
        if (partial) {
            const __m512i alpha = _mm512_srli_epi32(v, 24);
            const __m512 divisor = _mm512_cvtepi32_ps(alpha);
            const __m512 half = _mm512_cvtepi32_ps(_mm512_srli_epi32(alpha, 1));
            __m512i made = _mm512_slli_epi32(alpha, 24);
            for (int k = 0; k < 3; ++k) {
                const __m512i c = _mm512_and_si512(_mm512_srli_epi32(v, 8 * k), low);
                const __m512 n = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(c), scale), half);
                const __m512i q = _mm512_min_epi32(_mm512_cvttps_epi32(_mm512_div_ps(n, divisor)), most);
                made = _mm512_or_si512(made, _mm512_slli_epi32(q, 8 * k));
            }
            // Only the partial lanes are taken from the division, so the results of dividing by a
            // zero alpha are dropped without a separate clearing step.
            result = _mm512_mask_mov_epi32(result, partial, made);
        }
        _mm512_storeu_si512(out + x * 4, result);
    }
    done = x;
}
#pragma GCC diagnostic pop
#endif

void straightRow(const uchar *src, int width, bool premultiplied, uchar *out)
{
    // Straight pixels keep their colours even where alpha is zero, while the premultiplied path
    // below turns such pixels into zeros.
    if (!premultiplied) {
        std::memcpy(out, src, size_t(width) * 4);
        return;
    }
    // Needed on the vector paths too, for the pixels left at the end of the row.
    const UnpremultiplyTable &table = unpremultiplyTable();
    int x = 0;
#ifdef __SSE2__
    const Kernels kernels = activeKernels();
    // Each branch leaves in x the number of pixels done. If none is taken, x stays 0 and the last
    // line converts the entire row through the table.
    if (kernels >= Kernels::Avx512) {
        straightAvx512(src, width, out, x);
    } else if (kernels >= Kernels::Avx2) {
        straightAvx2(src, width, out, x);
    } else if (kernels >= Kernels::Sse2) {
        // Four opaque pixels in a row, most of a photo, are copied as they are.
        const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
        for (; x + 4 <= width; x += 4) {
            const __m128i v = load(src + x * 4);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xffff)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4), v);
            else
                straightPixels(table, src + x * 4, 4, out + x * 4);
        }
    }
#endif
    // A width of 21 under AVX-512 leaves x at 16 and five pixels for this call.
    straightPixels(table, src + x * 4, width - x, out + x * 4);
}

// Fills rowBytes + 1 bytes of out: the filter type, then the filtered row. The output must not
// overlap cur or prev, since out is written during the cost pass, before the samples are last
// read.
void filterRow(const uint8_t *cur, const uint8_t *prev, qsizetype rowBytes, uint8_t *out)
{
    uint64_t cost[5] = {};
    // The first counts the bytes a vector pass has covered; the second counts how many bytes of
    // the average filter already stand at out + 1.
    qsizetype done = 0, averaged = 0;
    // Highway's forms where they are as fast as the hand-written ones: below AVX2, and on arm64.
    const Kernels kernels = activeKernels();
    // Tested by equality, so a level other than these three goes to the functions in kernels.
    const bool handWritten
        = kernels == Kernels::Sse2 || kernels == Kernels::Avx2 || kernels == Kernels::Avx512;
    if (!handWritten)
        done = averaged
            = qsizetype(kernels::filterCosts(kernels, cur, prev, size_t(rowBytes), cost, out + 1));
#ifdef __SSE2__
    // The two wider passes also leave average bytes in out. The SSE2 one does not, so averaged
    // stays 0 there.
    if (kernels == Kernels::Avx512)
        done = averaged = costAvx512(cur, prev, rowBytes, cost, out + 1);
    else if (kernels == Kernels::Avx2)
        done = averaged = costAvx2(cur, prev, rowBytes, cost, out + 1);
    else if (kernels == Kernels::Sse2)
        done = costSse2(cur, prev, rowBytes, cost);
#endif
    costScalar(cur, prev, done, rowBytes, cost);
    // The first of equal costs wins, so a tie goes to the lower type: costs of 900, 400, 400, 700
    // and 650 select type 1.
    const int best = int(std::min_element(cost, cost + 5) - cost);
    out[0] = uint8_t(best);
    // The copy is needed even though out may be filled already, because what the cost pass left
    // there is the average filter's output.
    if (best == 0) {
        std::memcpy(out + 1, cur, size_t(rowBytes));
        return;
    }
    // So far this counted bytes costed, not bytes written with the chosen filter, so it must
    // restart before the apply step.
    done = 0;
    // Only the bytes after averaged still have to be made. When averaged is 0, applyScalar makes
    // the whole row.
    if (best == 3) {
        done = averaged;
    } else {
        if (!handWritten)
            done = qsizetype(kernels::applyFilter(kernels, best, cur, prev, size_t(rowBytes), out + 1));
#ifdef __SSE2__
        if (kernels == Kernels::Avx512)
            done = applyAvx512(best, cur, prev, rowBytes, out + 1);
        else if (kernels == Kernels::Avx2)
            done = applyAvx2(best, cur, prev, rowBytes, out + 1);
        else if (kernels == Kernels::Sse2)
            done = applySse2(best, cur, prev, rowBytes, out + 1);
#endif
    }
    applyScalar(best, cur, prev, done, rowBytes, out + 1);
}

// Adds to cost, which the caller zeroes before the row's first piece. Each residual depends only
// on its neighbouring pixels, so the pieces sum to the cost of the undivided row, provided the
// pixel before each piece is the real one. The scratch needs room for n bytes; its contents are of
// no further use.
void addFilterCosts(const uint8_t *cur, const uint8_t *prev, qsizetype n, uint64_t cost[5], uint8_t *scratch)
{
    qsizetype done = 0;
#ifdef __SSE2__
    const Kernels kernels = activeKernels();
    if (kernels >= Kernels::Avx512)
        done = costAvx512(cur, prev, n, cost, scratch);
    else if (kernels >= Kernels::Avx2)
        done = costAvx2(cur, prev, n, cost, scratch);
    else if (kernels >= Kernels::Sse2)
        done = costSse2(cur, prev, n, cost);
#else
    (void)scratch;
#endif
    costScalar(cur, prev, done, n, cost);
}

int cheapestFilter(const uint64_t cost[5])
{
    // Gives 0 to 4, with the same tie rule as filterRow. The encoder marks a filter not yet known
    // with -1, so the result must never be negative.
    return int(std::min_element(cost, cost + 5) - cost);
}

// Writes n bytes and no filter type: that byte occurs once per row, and makePiece puts it before
// the first piece only.
void applyFilter(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n, uint8_t *out)
{
    // Must be caught here, since the routines below would take type 0 for Paeth.
    if (type == 0) {
        std::memcpy(out, cur, size_t(n));
        return;
    }
    qsizetype done = 0;
#ifdef __SSE2__
    const Kernels kernels = activeKernels();
    if (kernels >= Kernels::Avx512)
        done = applyAvx512(type, cur, prev, n, out);
    else if (kernels >= Kernels::Avx2)
        done = applyAvx2(type, cur, prev, n, out);
    else if (kernels >= Kernels::Sse2)
        done = applySse2(type, cur, prev, n, out);
#endif
    // Finishes what the vector code left, or does all n bytes when no vector path ran.
    applyScalar(type, cur, prev, done, n, out);
}

} // namespace lustrava::PngRows

#include "PngRowFilter.h"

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
    uint8_t straight[256][256];
    UnpremultiplyTable()
    {
        std::memset(straight[0], 0, sizeof straight[0]);
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                straight[a][c] = uint8_t(std::min(255, (c * 255 + a / 2) / a));
    }
};

const UnpremultiplyTable &unpremultiplyTable()
{
    static const UnpremultiplyTable table;
    return table;
}

inline uint32_t magnitude(uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

inline uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The plain definitions, for the bytes [i, n) that the vector code leaves.
void costScalar(const uint8_t *cur, const uint8_t *prev, qsizetype i, qsizetype n, uint64_t cost[5])
{
    for (; i < n; ++i) {
        const int a = cur[i - 4], b = prev[i], c = prev[i - 4], x = cur[i];
        cost[0] += magnitude(uint8_t(x));
        cost[1] += magnitude(uint8_t(x - a));
        cost[2] += magnitude(uint8_t(x - b));
        cost[3] += magnitude(uint8_t(x - ((a + b) >> 1)));
        cost[4] += magnitude(uint8_t(x - paeth(a, b, c)));
    }
}

void applyScalar(int type, const uint8_t *cur, const uint8_t *prev, qsizetype i, qsizetype n, uint8_t *out)
{
    for (; i < n; ++i) {
        const int a = cur[i - 4], b = prev[i], c = prev[i - 4], x = cur[i];
        const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) >> 1 : paeth(a, b, c);
        out[i] = uint8_t(x - predicted);
    }
}

#ifdef __SSE2__
// The byte's distance from zero as a signed value, summed in two 64-bit lanes.
inline __m128i magnitudeSum(__m128i v)
{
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
    const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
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
    return _mm_packus_epi16(low, high);
}

// The rounded-up average less the carried-out low bit is the truncated one.
inline __m128i mean8(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

qsizetype costSse2(const uint8_t *cur, const uint8_t *prev, qsizetype n, uint64_t cost[5])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sums[5] = { zero, zero, zero, zero, zero };
    qsizetype i = 0;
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
        cost[f] += lanes[0] + lanes[1];
    }
    return i;
}

qsizetype applySse2(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n, uint8_t *out)
{
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = load(cur + i), a = load(cur + i - 4), b = load(prev + i);
        const __m128i predicted = type == 1 ? a
            : type == 2                     ? b
            : type == 3                     ? mean8(a, b)
                                            : paeth8(a, b, load(prev + i - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(x, predicted));
    }
    return i;
}

// The same 32 bytes at a time.
[[gnu::target("avx2")]] inline __m256i magnitudeSum(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_sad_epu8(_mm256_min_epu8(v, _mm256_sub_epi8(zero, v)), zero);
}

[[gnu::target("avx2")]] inline __m256i paeth16(__m256i a, __m256i b, __m256i c)
{
    const __m256i pa = _mm256_abs_epi16(_mm256_sub_epi16(b, c)),
                  pb = _mm256_abs_epi16(_mm256_sub_epi16(a, c));
    const __m256i pc = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, c)));
    const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i bOrC = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
    return _mm256_blendv_epi8(a, bOrC, notA);
}

// Unpacking and packing both work within 128-bit lanes, so the bytes come back in their order.
[[gnu::target("avx2")]] inline __m256i paeth8(__m256i a, __m256i b, __m256i c)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                _mm256_unpacklo_epi8(c, zero));
    const __m256i high = paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                 _mm256_unpackhi_epi8(c, zero));
    return _mm256_packus_epi16(low, high);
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

[[gnu::target("avx2")]] qsizetype costAvx2(const uint8_t *cur, const uint8_t *prev, qsizetype n,
                                           uint64_t cost[5])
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
        sums[3] = _mm256_add_epi64(sums[3], magnitudeSum(_mm256_sub_epi8(x, mean8(a, b))));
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

bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

} // namespace

namespace {

void straightPixels(const UnpremultiplyTable &table, const uchar *s, int count, uchar *o)
{
    for (int i = 0; i < count; ++i, s += 4, o += 4) {
        const uint8_t a = s[3];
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

void straightRow(const uchar *src, int width, bool premultiplied, uchar *out)
{
    if (!premultiplied) {
        std::memcpy(out, src, size_t(width) * 4);
        return;
    }
    const UnpremultiplyTable &table = unpremultiplyTable();
    int x = 0;
#ifdef __SSE2__
    // Four opaque pixels in a row, most of a photo, are copied as they are.
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= width; x += 4) {
        const __m128i v = load(src + x * 4);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xffff)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4), v);
        else
            straightPixels(table, src + x * 4, 4, out + x * 4);
    }
#endif
    straightPixels(table, src + x * 4, width - x, out + x * 4);
}

void filterRow(const uint8_t *cur, const uint8_t *prev, qsizetype rowBytes, uint8_t *out)
{
    uint64_t cost[5] = {};
    qsizetype done = 0;
#ifdef __SSE2__
    done = hasAvx2() ? costAvx2(cur, prev, rowBytes, cost) : costSse2(cur, prev, rowBytes, cost);
#endif
    costScalar(cur, prev, done, rowBytes, cost);
    const int best = int(std::min_element(cost, cost + 5) - cost);
    out[0] = uint8_t(best);
    if (best == 0) {
        std::memcpy(out + 1, cur, size_t(rowBytes));
        return;
    }
    done = 0;
#ifdef __SSE2__
    done = hasAvx2() ? applyAvx2(best, cur, prev, rowBytes, out + 1)
                     : applySse2(best, cur, prev, rowBytes, out + 1);
#endif
    applyScalar(best, cur, prev, done, rowBytes, out + 1);
}

} // namespace lustrava::PngRows

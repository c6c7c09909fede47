#include "ColumnWarp.h"

#include "Kernels.h"
#include "Parallel.h"

#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace lustrava {

namespace {

// A block of output is tileWidth columns by bandHeight rows: the source rows it reads, blended across,
// and the bottom rows made for it stay in the core's cache.
constexpr int tileShift = 7;
constexpr int tileWidth = 1 << tileShift;
constexpr int bandHeight = 128;
// More source rows than this for one block (4 MB of blended rows) and its pixels are made one by one.
constexpr int maxBlockRows = 1 << 13;

// One row of a layer as the horizontal pass reads it: canvas pixel x at row + (x - colLo) * 4, for x in
// [colLo, colHi); transparent elsewhere.
struct LayerRow
{
    const uchar *row;
    int colLo;
    int colHi;
};

inline uint32_t texelOf(const LayerRow &l, int x)
{
    if (x < l.colLo || x >= l.colHi)
        return 0;
    uint32_t v;
    std::memcpy(&v, l.row + qsizetype(x - l.colLo) * 4, 4);
    return v;
}

// The warp's lerp of two pixels, each channel (a (256 - w) + b w + 128) >> 8.
inline uint32_t lerpPixels(uint32_t a, uint32_t b, int w)
{
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        const int pa = int(a >> c) & 255, pb = int(b >> c) & 255;
        out |= uint32_t((pa * (256 - w) + pb * w + 128) >> 8) << c;
    }
    return out;
}

// The source row of output pixel column k at the mapping's vertical term bv, as warpProjective takes it.
inline double sourceRow(double height, double dX, double r, double bv)
{
    return (height - (dX + bv) * r) - 0.5;
}

inline void prefetchLine(const uchar *p)
{
#if LUSTRAVA_X86_KERNELS
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
#else
    __builtin_prefetch(p);
#endif
}

struct Columns
{
    const double *r, *dX;
    const int32_t *x0, *wx, *inside;
    const ColumnWarp::Group *groups;
};

// The horizontal pass over one source row for columns [0, n) (n a multiple of eight) of a tile.
void acrossPlain(const LayerRow &l, const Columns &c, int n, uint32_t *out)
{
    for (int k = 0; k < n; ++k)
        out[k] = c.inside[k] ? lerpPixels(texelOf(l, c.x0[k]), texelOf(l, c.x0[k] + 1), c.wx[k]) : 0;
}

// The vertical pass into one output row: columns [0, n) read their two rows of the blended rows, which
// start at source row rowsLo, tileWidth pixels apart.
void downPlain(const Columns &c, double height, double bv, const uint32_t *rows, int rowsLo, int n,
               uchar *out)
{
    for (int k = 0; k < n; ++k) {
        const double fy = sourceRow(height, c.dX[k], c.r[k], bv);
        uint32_t v = 0;
        if (c.inside[k] && fy > -1 && fy < height) {
            // fy > -1, so truncating after adding one is the floor.
            const int y0 = int(fy + 1) - 1;
            const int wy = std::clamp(int((fy - y0) * 256 + 0.5), 0, 256);
            const uint32_t *p = rows + qsizetype(y0 - rowsLo) * tileWidth + k;
            v = lerpPixels(p[0], p[tileWidth], wy);
        }
        std::memcpy(out + k * 4, &v, 4);
    }
}

// How a group of eight columns reads the blended rows in a block: every pixel in every row, none, or some.
enum class Reading : uint8_t { Whole, None, Some };

#if LUSTRAVA_X86_KERNELS
// The lerp of 16-bit channels a and b by w, (a (256 - w) + b w + 128) >> 8, as 256 a + (b - a) w + 128:
// its value fits 16 bits, so wrapping arithmetic gives it exactly.
[[gnu::target("avx2")]] inline __m256i lerp16(__m256i a, __m256i b, __m256i w)
{
    const __m256i v
        = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), 8);
}

[[gnu::target("avx2")]] inline __m256i pickOf(const ColumnWarp::Group &g)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(g.pick)));
}

// The left and right pixels of a group's four columns, as l0 l1 r0 r1 | l2 l3 r2 r3.
[[gnu::target("avx2")]] inline __m256i pairsOf(const LayerRow &l, const Columns &c,
                                               const ColumnWarp::Group &g, int k)
{
    if (g.near && g.lo >= l.colLo && g.lo + 8 <= l.colHi) {
        // One load of eight pixels, shuffled into place.
        const __m256i eight
            = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(l.row + qsizetype(g.lo - l.colLo) * 4));
        return _mm256_permutevar8x32_epi32(eight, pickOf(g));
    }
    if (g.inside && g.lo >= l.colLo && g.hi + 1 < l.colHi) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.x0 + k));
        const __m128i offsets = _mm_slli_epi32(_mm_sub_epi32(x0, _mm_set1_epi32(l.colLo)), 2);
        const __m256i v = _mm256_i32gather_epi64(reinterpret_cast<const long long *>(l.row), offsets, 1);
        return _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); // l0 r0 l1 r1 to l0 l1 r0 r1
    }
    if (g.hi + 1 < l.colLo || g.lo >= l.colHi)
        return _mm256_setzero_si256(); // beside the layer: transparent
    // At the layer's edges, one pixel at a time; transparent outside it.
    alignas(32) uint32_t pairs[8];
    for (int q = 0; q < 4; ++q) {
        const int column = k + q, slot = (q / 2) * 4 + q % 2;
        const bool in = c.inside[column];
        pairs[slot] = in ? texelOf(l, c.x0[column]) : 0;
        pairs[slot + 2] = in ? texelOf(l, c.x0[column] + 1) : 0;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(pairs));
}

// One group's four columns of acrossAvx2, 16 bits a channel: columns 0 1 | 2 3.
[[gnu::target("avx2")]] inline __m256i blendGroup(__m256i pairs, const ColumnWarp::Group &g)
{
    const __m256i zero = _mm256_setzero_si256();
    return lerp16(_mm256_unpacklo_epi8(pairs, zero), _mm256_unpackhi_epi8(pairs, zero),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(g.weights)));
}

// Group q of acrossAvx2 on its own.
[[gnu::target("avx2")]] void acrossGroup(const LayerRow &l, const Columns &c, int q, uint32_t *out)
{
    const __m256i h = blendGroup(pairsOf(l, c, c.groups[q], q * 4), c.groups[q]);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(h, h), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + q * 4), _mm256_castsi256_si128(bytes));
}

// A group inside the layer's columns: its eight pixels from one load, shuffled into place, where they lie
// close together; else gathered.
[[gnu::target("avx2")]] inline __m256i pairsInside(const uchar *row, const Columns &c,
                                                   const ColumnWarp::Group &g, int k)
{
    if (g.near)
        return _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + qsizetype(g.lo) * 4)), pickOf(g));
    const __m128i offsets = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c.x0 + k)), 2);
    const __m256i v = _mm256_i32gather_epi64(reinterpret_cast<const long long *>(row), offsets, 1);
    return _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); // l0 r0 l1 r1 to l0 l1 r0 r1
}

// acrossPlain four columns at a time. In the run of groups that lie inside the layer's columns there are
// no checks but the group's kind.
[[gnu::target("avx2")]] void acrossAvx2(const LayerRow &l, const Columns &c, int n, uint32_t *__restrict out)
{
    const ColumnWarp::Group *__restrict groups = c.groups;
    const int count = n / 4;
    // The run: its groups' lo and reach rise, so its ends bound them.
    int first = 0;
    while (first < count && !(groups[first].inside && groups[first].lo >= l.colLo))
        acrossGroup(l, c, first++, out);
    int end = first < count ? std::min(count, first + groups[first].run) : count;
    while (end > first && groups[end - 1].reach > l.colHi)
        --end;
    // Canvas column x of the row at row + x * 4; only columns within the layer are read.
    const uchar *row = reinterpret_cast<const uchar *>(reinterpret_cast<uintptr_t>(l.row)
                                                       - uintptr_t(qsizetype(l.colLo) * 4));
    int q = first;
    for (; q + 2 <= end; q += 2) {
        const ColumnWarp::Group &g0 = groups[q], &g1 = groups[q + 1];
        const __m256i v0 = pairsInside(row, c, g0, q * 4), v1 = pairsInside(row, c, g1, q * 4 + 4);
        const __m256i bytes
            = _mm256_packus_epi16(blendGroup(v0, g0), blendGroup(v1, g1)); // 0 1 4 5 | 2 3 6 7
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + q * 4), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    for (; q < count; ++q)
        acrossGroup(l, c, q, out);
}

// The low halves of a 64-bit mask's lanes, as four 32-bit lanes.
[[gnu::target("avx2")]] inline __m128i narrow(__m256d m)
{
    const __m256 f = _mm256_castpd_ps(m);
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The two rows of each of eight columns, rel their first row counted from base (all within [0, 2]): four
// whole rows loaded, each column's picked from them. Rows beyond the last one read are loaded but unused.
[[gnu::target("avx2")]] inline void nearRows(const uint32_t *first, __m256i rel, __m256i &top,
                                             __m256i &bottom)
{
    const __m256i *row = reinterpret_cast<const __m256i *>(first);
    constexpr int next = tileWidth / 8; // a blended row in 256-bit steps
    const __m256i v0 = _mm256_loadu_si256(row), v1 = _mm256_loadu_si256(row + next);
    const __m256i v2 = _mm256_loadu_si256(row + 2 * next), v3 = _mm256_loadu_si256(row + 3 * next);
    const __m256i second = _mm256_cmpgt_epi32(rel, _mm256_setzero_si256());
    const __m256i third = _mm256_cmpgt_epi32(rel, _mm256_set1_epi32(1));
    top = _mm256_blendv_epi8(_mm256_blendv_epi8(v0, v1, second), v2, third);
    bottom = _mm256_blendv_epi8(_mm256_blendv_epi8(v1, v2, second), v3, third);
}

// Columns [k, k + 8) of a row n columns wide, as far as they go.
[[gnu::target("avx2")]] inline void storePixels(uchar *out, int k, int n, __m256i pixels)
{
    if (k + 8 <= n) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k * 4), pixels);
    } else {
        const __m256i keep
            = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_epi32(reinterpret_cast<int *>(out + k * 4), keep, pixels);
    }
}

// downPlain eight columns at a time: the same doubles, then lerp16's integer steps. The rows come from
// four whole rows where the columns' first rows lie within two of each other (most of the time: a row
// slants little across eight columns), else by gathers (masked, so none for a transparent pixel, where the
// block's edge runs through the group). A group none of whose pixels samples the canvas is cleared.
[[gnu::target("avx2")]] void downAvx2(const Columns &c, const Reading *reading, double height, double bv,
                                      const uint32_t *rows, int rowsLo, int n, uchar *out)
{
    const __m256d h = _mm256_set1_pd(height), b = _mm256_set1_pd(bv), half = _mm256_set1_pd(0.5);
    const __m256d one = _mm256_set1_pd(1), minusOne = _mm256_set1_pd(-1), scale = _mm256_set1_pd(256);
    const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi32(2);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lowWeights = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0,
                                                1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i highWeights = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9,
                                                 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i first = _mm256_set1_epi32(rowsLo);
    const int *above = reinterpret_cast<const int *>(rows);
    const int *below = reinterpret_cast<const int *>(rows + tileWidth);
    __m256i column = lanes; // the eight columns' index in a blended row
    for (int k = 0; k < n; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        const Reading kind = reading[k / 8];
        if (kind == Reading::None) {
            storePixels(out, k, n, zero);
            continue;
        }
        const __m256d fyLow = _mm256_sub_pd(
            _mm256_sub_pd(
                h, _mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(c.dX + k), b), _mm256_loadu_pd(c.r + k))),
            half);
        const __m256d fyHigh
            = _mm256_sub_pd(_mm256_sub_pd(h,
                                          _mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(c.dX + k + 4), b),
                                                        _mm256_loadu_pd(c.r + k + 4))),
                            half);
        // fy > -1 where it counts, so truncating after adding one is the floor.
        const __m128i y0Low
            = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(fyLow, one)), _mm_set1_epi32(1));
        const __m128i y0High
            = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(fyHigh, one)), _mm_set1_epi32(1));
        const __m128i wyLow = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fyLow, _mm256_cvtepi32_pd(y0Low)), scale), half));
        const __m128i wyHigh = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fyHigh, _mm256_cvtepi32_pd(y0High)), scale), half));
        const __m256i y0 = _mm256_set_m128i(y0High, y0Low);
        __m256i mask = _mm256_set1_epi32(-1);
        if (kind == Reading::Some) {
            const __m256d inLow = _mm256_and_pd(_mm256_cmp_pd(fyLow, minusOne, _CMP_GT_OQ),
                                                _mm256_cmp_pd(fyLow, h, _CMP_LT_OQ));
            const __m256d inHigh = _mm256_and_pd(_mm256_cmp_pd(fyHigh, minusOne, _CMP_GT_OQ),
                                                 _mm256_cmp_pd(fyHigh, h, _CMP_LT_OQ));
            mask = _mm256_and_si256(_mm256_set_m128i(narrow(inHigh), narrow(inLow)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.inside + k)));
            if (_mm256_testz_si256(mask, mask)) {
                storePixels(out, k, n, zero);
                continue;
            }
        }
        __m256i top, bottom;
        // A row slants one way across the group, so its ends hold the first row read; checked all the same.
        // A transparent pixel's row may lie anywhere: the rows from base must be the block's.
        const int base = std::min(_mm_cvtsi128_si32(y0Low), _mm_extract_epi32(y0High, 3));
        const __m256i rel = _mm256_sub_epi32(y0, _mm256_set1_epi32(base));
        if (base >= rowsLo && _mm256_testc_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(rel, two), two), mask)) {
            nearRows(rows + qsizetype(base - rowsLo) * tileWidth + k, rel, top, bottom);
            if (kind == Reading::Some) {
                // None read for a transparent pixel: both rows read as 0.
                top = _mm256_and_si256(top, mask);
                bottom = _mm256_and_si256(bottom, mask);
            }
        } else {
            const __m256i index
                = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(y0, first), tileShift), column);
            top = _mm256_mask_i32gather_epi32(zero, above, index, mask, 4);
            bottom = _mm256_mask_i32gather_epi32(zero, below, index, mask, 4);
        }
        const __m256i weights = _mm256_min_epi32(_mm256_max_epi32(_mm256_set_m128i(wyHigh, wyLow), zero),
                                                 _mm256_set1_epi32(256));
        const __m256i low = lerp16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero),
                                   _mm256_shuffle_epi8(weights, lowWeights)); // columns 0 1 | 4 5
        const __m256i high = lerp16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero),
                                    _mm256_shuffle_epi8(weights, highWeights)); // columns 2 3 | 6 7
        storePixels(out, k, n, _mm256_packus_epi16(low, high));
    }
}

// GCC 12's own 512-bit headers start some intrinsics from an undefined vector, which it then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define LUSTRAVA_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

[[LUSTRAVA_AVX512]] inline __m512i lerp16(__m512i a, __m512i b, __m512i w)
{
    const __m512i v
        = _mm512_add_epi16(_mm512_slli_epi16(a, 8), _mm512_mullo_epi16(_mm512_sub_epi16(b, a), w));
    return _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(128)), 8);
}

// sourceRow of eight columns.
[[LUSTRAVA_AVX512]] inline __m512d sourceRows(const double *dX, const double *r, __m512d h, __m512d bv)
{
    return _mm512_sub_pd(
        _mm512_sub_pd(h, _mm512_mul_pd(_mm512_add_pd(_mm512_loadu_pd(dX), bv), _mm512_loadu_pd(r))),
        _mm512_set1_pd(0.5));
}

// Eight columns' first row y0 = trunc(fy + 1) - 1 (the floor, fy > -1 where it counts) and weight wy.
[[LUSTRAVA_AVX512]] inline void rowAndWeight(__m512d fy, __m256i &y0, __m256i &wy)
{
    y0 = _mm256_sub_epi32(_mm512_cvttpd_epi32(_mm512_add_pd(fy, _mm512_set1_pd(1))), _mm256_set1_epi32(1));
    wy = _mm512_cvttpd_epi32(_mm512_add_pd(
        _mm512_mul_pd(_mm512_sub_pd(fy, _mm512_cvtepi32_pd(y0)), _mm512_set1_pd(256)), _mm512_set1_pd(0.5)));
}

// The lower of the first and last of eight lanes.
[[LUSTRAVA_AVX512]] inline int endsLow(__m256i v)
{
    return std::min(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)), _mm256_extract_epi32(v, 7));
}

// Row k of two runs of eight blended pixels, a and b, as one vector.
[[LUSTRAVA_AVX512]] inline __m512i twoRuns(const uint32_t *a, const uint32_t *b, int k)
{
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k * tileWidth))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k * tileWidth)), 1);
}

// downAvx2 sixteen columns at a time: each half of eight from five whole rows from its own first row
// where it can (each half's first rows within three of each other), else gathered.
[[LUSTRAVA_AVX512]] void downAvx512(const Columns &c, const Reading *reading, double height, double bv,
                                    const uint32_t *rows, int rowsLo, int n, uchar *out)
{
    const __m512d h = _mm512_set1_pd(height), b = _mm512_set1_pd(bv), minusOne = _mm512_set1_pd(-1);
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2),
                  three = _mm512_set1_epi32(3);
    const __m512i lowWeights
        = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
    const __m512i highWeights
        = _mm512_broadcast_i32x4(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    const __m512i first = _mm512_set1_epi32(rowsLo);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int k = 0; k < n; k += 16) {
        const __mmask16 keep = k + 16 <= n ? __mmask16(0xFFFF) : __mmask16((1u << (n - k)) - 1);
        uchar *to = out + k * 4;
        const Reading left = reading[k / 8], right = reading[k / 8 + 1];
        if (left == Reading::None && right == Reading::None) {
            _mm512_mask_storeu_epi32(to, keep, zero);
            continue;
        }
        const __m512d fyLow = sourceRows(c.dX + k, c.r + k, h, b);
        const __m512d fyHigh = sourceRows(c.dX + k + 8, c.r + k + 8, h, b);
        __m256i y0Low, y0High, wyLow, wyHigh;
        rowAndWeight(fyLow, y0Low, wyLow);
        rowAndWeight(fyHigh, y0High, wyHigh);
        const __m512i y0 = _mm512_inserti64x4(_mm512_castsi256_si512(y0Low), y0High, 1);
        __mmask16 in = 0xFFFF;
        if (left != Reading::Whole || right != Reading::Whole) {
            const __mmask8 inLow
                = _mm512_cmp_pd_mask(fyLow, minusOne, _CMP_GT_OQ) & _mm512_cmp_pd_mask(fyLow, h, _CMP_LT_OQ);
            const __mmask8 inHigh = _mm512_cmp_pd_mask(fyHigh, minusOne, _CMP_GT_OQ)
                & _mm512_cmp_pd_mask(fyHigh, h, _CMP_LT_OQ);
            const __m512i inside = _mm512_loadu_si512(c.inside + k);
            in = _mm512_test_epi32_mask(inside, inside) & __mmask16(inLow | (unsigned(inHigh) << 8));
            if (!in) {
                _mm512_mask_storeu_epi32(to, keep, zero);
                continue;
            }
        }
        __m512i top, bottom;
        bool fetched = false;
        if (in == 0xFFFF) {
            // Each half's rows slant one way across it, so its ends hold the first row read; checked.
            const int baseLow = endsLow(y0Low), baseHigh = endsLow(y0High);
            const __m512i rel = _mm512_sub_epi32(
                y0, _mm512_inserti64x4(_mm512_set1_epi32(baseLow), _mm256_set1_epi32(baseHigh), 1));
            if (!_mm512_cmpgt_epu32_mask(rel, three)) {
                const uint32_t *a = rows + qsizetype(baseLow - rowsLo) * tileWidth + k;
                const uint32_t *z = rows + qsizetype(baseHigh - rowsLo) * tileWidth + k + 8;
                const __m512i v0 = twoRuns(a, z, 0), v1 = twoRuns(a, z, 1), v2 = twoRuns(a, z, 2),
                              v3 = twoRuns(a, z, 3), v4 = twoRuns(a, z, 4);
                const __mmask16 second = _mm512_cmpge_epi32_mask(rel, one),
                                third = _mm512_cmpge_epi32_mask(rel, two),
                                fourth = _mm512_cmpge_epi32_mask(rel, three);
                top = _mm512_mask_mov_epi32(
                    _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(v0, second, v1), third, v2), fourth, v3);
                bottom = _mm512_mask_mov_epi32(
                    _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(v1, second, v2), third, v3), fourth, v4);
                fetched = true;
            }
        }
        if (!fetched) {
            // None fetched for a transparent pixel: both rows read as 0.
            const __m512i index = _mm512_add_epi32(_mm512_slli_epi32(_mm512_sub_epi32(y0, first), tileShift),
                                                   _mm512_add_epi32(lanes, _mm512_set1_epi32(k)));
            top = _mm512_mask_i32gather_epi32(zero, in, index, rows, 4);
            bottom = _mm512_mask_i32gather_epi32(zero, in, index, rows + tileWidth, 4);
        }
        const __m512i weights = _mm512_min_epi32(
            _mm512_max_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(wyLow), wyHigh, 1), zero),
            _mm512_set1_epi32(256));
        const __m512i low = lerp16(_mm512_unpacklo_epi8(top, zero), _mm512_unpacklo_epi8(bottom, zero),
                                   _mm512_shuffle_epi8(weights, lowWeights));
        const __m512i high = lerp16(_mm512_unpackhi_epi8(top, zero), _mm512_unpackhi_epi8(bottom, zero),
                                    _mm512_shuffle_epi8(weights, highWeights));
        _mm512_mask_storeu_epi32(to, keep, _mm512_packus_epi16(low, high));
    }
}
#pragma GCC diagnostic pop
#endif

} // namespace

struct ColumnWarp::Block
{
    ColumnTable table; // the tile's columns
    std::vector<uint32_t> rows; // the blended source rows
    std::vector<uchar> bottom; // the bottom rows the block reads
    // Per group of eight columns: the source rows [rowLo, rowHi] and columns [colLo, colHi] it reads.
    std::vector<int> rowLo, rowHi, colLo, colHi;
    std::vector<uint8_t> whole; // every pixel of the group samples the canvas in every row of the block
    std::vector<Reading> reading; // how each group reads the blended rows
    std::vector<uint32_t> entering, leaving; // per source row, the groups that start or stop reading there
    // Per source row: the groups [from, to) that read it; for bottom rows, the columns too.
    std::vector<std::pair<int, int>> groups, columns;
};

std::optional<ColumnWarp> ColumnWarp::make(ComposedCanvas canvas, const Homography &planeToSource,
                                           const RenderTarget &target)
{
    if (activeKernels() == Kernels::Plain || planeToSource.m[1] != 0 || planeToSource.m[7] != 0)
        return std::nullopt;
    canvas.top = canvas.top.toResultLayout();
    const Bitmap &top = canvas.top;
    const int bottomTop = canvas.height - canvas.bottomHeight;
    if (top.isNull() || canvas.width <= 0 || canvas.height <= 0 || canvas.bottomHeight < 0 || bottomTop < 0
        || (canvas.bottomHeight > 0 && !canvas.bottomBlock) || canvas.topY + top.height() > bottomTop
        || target.width <= 0 || target.height <= 0)
        return std::nullopt;
    ColumnWarp warp;
    warp.m_canvas = std::move(canvas);
    warp.m_h = planeToSource;
    warp.m_target = target;
    warp.m_wide = activeKernels() >= Kernels::Avx2;
    warp.m_widest = activeKernels() >= Kernels::Avx512;
    return warp;
}

size_t ColumnWarp::ColumnTable::bytes() const
{
    return r.capacity() * sizeof(double) + dX.capacity() * sizeof(double)
        + (x0.capacity() + wx.capacity() + inside.capacity()) * sizeof(int32_t)
        + groups.capacity() * sizeof(Group);
}

void ColumnWarp::columnsOf(int i0, int count, ColumnTable &t) const
{
    // The source column and the divisor depend on the output column alone (no Y in either); the
    // expressions are warpProjective's, so the bytes are too.
    const auto &m = m_h.m;
    const int sourceWidth = m_canvas.width;
    const size_t padded = size_t(count);
    t.r.assign(padded, 0);
    t.dX.assign(padded, 0);
    t.x0.assign(padded, 0);
    t.wx.assign(padded, 0);
    t.inside.assign(padded, 0);
    const int end = std::min(m_target.width, i0 + count);
    for (int i = i0; i < end; ++i) {
        const size_t k = size_t(i - i0);
        const double X = m_target.x0 + i + 0.5;
        const double r = 1.0 / (m[6] * X + (m[7] * 0.0 + m[8]));
        const double fx = (m[0] * X + (m[1] * 0.0 + m[2])) * r - 0.5;
        t.r[k] = r;
        t.dX[k] = m[3] * X;
        const bool inside = fx > -1 && fx < sourceWidth;
        t.inside[k] = inside ? -1 : 0;
        const int x0 = inside ? int(fx + 1) - 1 : 0;
        t.x0[k] = x0;
        t.wx[k] = inside ? std::clamp(int((fx - x0) * 256 + 0.5), 0, 256) : 0;
    }
    t.groups.resize(padded / 4);
    for (size_t q = 0; q < t.groups.size(); ++q) {
        Group &g = t.groups[q];
        const size_t i = q * 4;
        g.inside = true;
        g.lo = INT_MAX, g.hi = INT_MIN;
        for (size_t k = 0; k < 4; ++k) {
            g.inside = g.inside && t.inside[i + k];
            g.lo = std::min(g.lo, t.x0[i + k]);
            g.hi = std::max(g.hi, t.x0[i + k]);
            for (size_t c = 0; c < 4; ++c)
                g.weights[k * 4 + c] = int16_t(t.wx[i + k]);
        }
        g.inside = g.inside && g.lo >= 0 && g.hi < INT_MAX / 4 - 8;
        g.near = g.inside && qint64(g.hi) + 1 - g.lo <= 7;
        for (size_t k = 0; k < 4; ++k) {
            const size_t slot = (k / 2) * 4 + k % 2;
            g.pick[slot] = uint8_t(g.near ? t.x0[i + k] - g.lo : 0);
            g.pick[slot + 2] = uint8_t(g.near ? t.x0[i + k] + 1 - g.lo : 0);
        }
    }
    // The runs of groups inside the canvas whose lo and reach rise, counted from each group's end
    // backwards; a run ends with the tile, where the horizontal pass stops anyway.
    for (size_t q = t.groups.size(); q-- > 0;) {
        Group &g = t.groups[q];
        g.reach = g.near ? g.lo + 8 : g.hi + 2;
        const Group *next = q + 1 < t.groups.size() ? &t.groups[q + 1] : nullptr;
        const bool continues = next && next->inside && next->lo >= g.lo && next->reach >= g.reach;
        g.run = g.inside ? 1 + (continues ? next->run : 0) : 0;
    }
}

double ColumnWarp::rowOffset(int j) const
{
    const double Y = m_target.y0 + double(m_target.height) - j - 0.5;
    return m_h.m[4] * Y + m_h.m[5];
}

void ColumnWarp::render(int first, int count, uchar *out, qsizetype stride) const
{
    Block scratch;
    for (int j0 = first; j0 < first + count; j0 += bandHeight) {
        const int j1 = std::min(first + count, j0 + bandHeight);
        for (int i0 = 0; i0 < width(); i0 += tileWidth)
            renderBlock(j0, j1, i0, std::min(width(), i0 + tileWidth), out + (j0 - first) * stride + i0 * 4,
                        stride, scratch);
    }
}

void ColumnWarp::renderSpan(int j, int first, int count, uchar *out) const
{
    // Tiles where render puts them, so that each pixel is made as render makes it.
    Block scratch;
    std::vector<uchar> tile(size_t(tileWidth) * 4);
    const int end = first + count;
    for (int i0 = first / tileWidth * tileWidth; i0 < end; i0 += tileWidth) {
        const int i1 = std::min(width(), i0 + tileWidth);
        renderBlock(j, j + 1, i0, i1, tile.data(), qsizetype(tile.size()), scratch);
        const int from = std::max(i0, first), to = std::min(i1, end);
        std::memcpy(out + qsizetype(from - first) * 4, tile.data() + qsizetype(from - i0) * 4,
                    size_t(to - from) * 4);
    }
}

Bitmap ColumnWarp::image() const
{
    QImage out = allocateResultImage(width(), height(), Contents::Uninitialized);
    if (out.isNull())
        return {};
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // The pool's bands each take every so many bands of rows, so that each gets its share of the
    // transparent wedges, and none is left working alone at the end.
    const int chunks = (height() + bandHeight - 1) / bandHeight;
    const int spread = std::max(1, parallelism() * 4);
    std::vector<int> order;
    order.reserve(size_t(chunks));
    for (int r = 0; r < spread; ++r)
        for (int chunk = r; chunk < chunks; chunk += spread)
            order.push_back(chunk);
    parallelRows(
        chunks,
        [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const int first = order[size_t(k)] * bandHeight,
                          count = std::min(bandHeight, height() - first);
                render(first, count, bits + first * stride, stride);
            }
        },
        1);
    return Bitmap(std::move(out));
}

void ColumnWarp::renderBlock(int j0, int j1, int i0, int i1, uchar *out, qsizetype stride,
                             Block &scratch) const
{
    const int n = i1 - i0, padded = (n + 7) / 8 * 8, groups = padded / 8;
    const double height = m_canvas.height;
    columnsOf(i0, (n + 15) / 16 * 16, scratch.table);
    const ColumnTable &t = scratch.table;
    // The source rows each group of columns reads: a column's source row moves monotonically down the
    // rows, so its ends bound it; a pixel reads row y0 = floor(fy) or one more (where fy + 1 rounds up),
    // and y0 + 1.
    const double bvFirst = rowOffset(j0), bvLast = rowOffset(j1 - 1);
    scratch.rowLo.assign(size_t(groups), INT_MAX);
    scratch.rowHi.assign(size_t(groups), INT_MIN);
    scratch.colLo.assign(size_t(groups), INT_MAX);
    scratch.colHi.assign(size_t(groups), INT_MIN);
    std::vector<uint8_t> &whole = scratch.whole;
    whole.assign(size_t(groups), 1);
    int rowsLo = INT_MAX, rowsHi = INT_MIN;
    if (n % 8)
        whole[size_t(groups - 1)] = 0; // columns beyond the tile
    for (int i = i0; i < i1; ++i) {
        const int q = (i - i0) / 8;
        if (!t.inside[size_t(i - i0)]) {
            whole[size_t(q)] = 0;
            continue;
        }
        const double a = sourceRow(height, t.dX[size_t(i - i0)], t.r[size_t(i - i0)], bvFirst);
        const double b = sourceRow(height, t.dX[size_t(i - i0)], t.r[size_t(i - i0)], bvLast);
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (!(lo > -1 && hi < height))
            whole[size_t(q)] = 0;
        if (!(hi > -1 && lo < height))
            continue; // no pixel of this column samples the canvas here
        const int first = std::max(-1, int(std::floor(std::max(lo, -1.0))));
        const int last = std::min(m_canvas.height + 1, int(std::floor(std::min(hi, height))) + 2);
        scratch.rowLo[q] = std::min(scratch.rowLo[q], first);
        scratch.rowHi[q] = std::max(scratch.rowHi[q], last);
        scratch.colLo[q] = std::min(scratch.colLo[q], t.x0[size_t(i - i0)]);
        scratch.colHi[q] = std::max(scratch.colHi[q], t.x0[size_t(i - i0)] + 1);
        rowsLo = std::min(rowsLo, first);
        rowsHi = std::max(rowsHi, last);
    }
    scratch.reading.assign(size_t(groups) + 1, Reading::None); // one more for the 512-bit steps
    for (int q = 0; q < groups; ++q)
        scratch.reading[size_t(q)] = scratch.rowLo[q] > scratch.rowHi[q] ? Reading::None
            : whole[size_t(q)]                                           ? Reading::Whole
                                                                         : Reading::Some;
    if (rowsLo > rowsHi) {
        for (int j = j0; j < j1; ++j)
            std::memset(out + (j - j0) * stride, 0, size_t(n) * 4);
        return;
    }
    // Each source row is blended for the groups that read it alone: a tile's rows slant across it.
    const int rowCount = rowsHi - rowsLo + 1;
    if (rowCount > maxBlockRows) {
        // Neighbouring columns far apart in the source (a picture thousands of times taller than wide):
        // each pixel on its own.
        renderPixels(j0, j1, i0, i1, out, stride, t);
        return;
    }
    scratch.groups.resize(size_t(rowCount));
    scratch.columns.resize(size_t(rowCount));
    // The groups reading each row, as a bit each: a group's bit is set from its first row to its last.
    static_assert(tileWidth / 8 <= 32, "a group's bit in 32");
    scratch.entering.assign(size_t(rowCount) + 1, 0);
    scratch.leaving.assign(size_t(rowCount) + 1, 0);
    for (int q = 0; q < groups; ++q)
        if (scratch.rowLo[q] <= scratch.rowHi[q]) {
            scratch.entering[size_t(scratch.rowLo[q] - rowsLo)] |= 1u << q;
            scratch.leaving[size_t(scratch.rowHi[q] + 1 - rowsLo)] |= 1u << q;
        }
    uint32_t reading = 0;
    int xa = INT_MAX, xb = INT_MIN;
    int from = groups, to = 0, left = INT_MAX, right = INT_MIN;
    for (int y = rowsLo; y <= rowsHi; ++y) {
        const uint32_t was = reading;
        reading = (reading | scratch.entering[size_t(y - rowsLo)]) & ~scratch.leaving[size_t(y - rowsLo)];
        if (reading != was || y == rowsLo) {
            // The groups change at a few rows only.
            from = reading ? __builtin_ctz(reading) : groups;
            to = reading ? 32 - __builtin_clz(reading) : 0;
            left = INT_MAX, right = INT_MIN;
            for (int q = from; q < to; ++q) {
                left = std::min(left, scratch.colLo[q]);
                right = std::max(right, scratch.colHi[q]);
            }
            left = std::max(left, 0);
            right = std::min(right, m_canvas.width - 1);
        }
        scratch.groups[size_t(y - rowsLo)] = { from, to };
        scratch.columns[size_t(y - rowsLo)] = { left, right + 1 };
        if (from < to && left <= right) {
            xa = std::min(xa, left);
            xb = std::max(xb, right);
        }
    }
    // Rows more for the vertical pass, which loads up to three beyond the last one read.
    scratch.rows.resize(size_t(rowCount + 3) * size_t(tileWidth));

    // The picture's rows come from memory a row segment at a time, each in a page of its own, where the
    // processor's own prefetch does not follow: fetch them a few rows ahead.
    constexpr int ahead = 4;
    const auto prefetchRow = [&](int y) {
        if (y > rowsHi || y < m_canvas.topY || y >= m_canvas.topY + m_canvas.top.height())
            return;
        const auto [left, right] = scratch.columns[size_t(y - rowsLo)];
        const int from = std::max(left, m_canvas.topX),
                  to = std::min(right, m_canvas.topX + m_canvas.top.width());
        if (from >= to
            || scratch.groups[size_t(y - rowsLo)].first >= scratch.groups[size_t(y - rowsLo)].second)
            return;
        const uchar *row = m_canvas.top.row(y - m_canvas.topY);
        const uchar *last = row + qsizetype(to - m_canvas.topX) * 4 - 1;
        for (const uchar *p = row + qsizetype(from - m_canvas.topX) * 4; p <= last + 63; p += 64)
            prefetchLine(p);
    };
    for (int y = rowsLo; y < rowsLo + ahead; ++y)
        prefetchRow(y);

    const int bottomTop = m_canvas.height - m_canvas.bottomHeight;
    const int sa = std::max(rowsLo, bottomTop), sb = std::min(rowsHi, m_canvas.height - 1);
    const bool haveBottom = sa <= sb && xa <= xb;
    const qsizetype bottomStride = qsizetype(xb - xa + 1) * 4;
    if (haveBottom) {
        scratch.bottom.resize(size_t(bottomStride) * size_t(sb - sa + 1));
        m_canvas.bottomBlock(xa, xb - xa + 1, sa - bottomTop, sb - sa + 1, scratch.bottom.data(),
                             bottomStride, scratch.columns.data() + (sa - rowsLo));
    }

    const Columns columns { t.r.data(),  t.dX.data(),     t.x0.data(),
                            t.wx.data(), t.inside.data(), t.groups.data() };
    const Bitmap &top = m_canvas.top;
    const int topY = m_canvas.topY, topX = m_canvas.topX;
    for (int y = rowsLo; y <= rowsHi; ++y) {
        prefetchRow(y + ahead);
        const auto [from, to] = scratch.groups[size_t(y - rowsLo)];
        if (from >= to)
            continue; // no pixel reads it
        uint32_t *blended = scratch.rows.data() + size_t(y - rowsLo) * size_t(tileWidth) + from * 8;
        const Columns part { columns.r + from * 8,  columns.dX + from * 8,     columns.x0 + from * 8,
                             columns.wx + from * 8, columns.inside + from * 8, columns.groups + from * 2 };
        LayerRow layer { nullptr, 0, 0 };
        if (y >= topY && y < topY + top.height()) {
            layer = { top.row(y - topY), topX, topX + top.width() };
        } else if (haveBottom && y >= sa && y <= sb) {
            // Only the row's own columns of the bottom block are made.
            const auto [left, right] = scratch.columns[size_t(y - rowsLo)];
            layer = { scratch.bottom.data() + (y - sa) * bottomStride + (left - xa) * 4, left, right };
        }
        if (!layer.row) {
            std::memset(blended, 0, size_t(to - from) * 8 * 4);
            continue;
        }
#if LUSTRAVA_X86_KERNELS
        if (m_wide) {
            acrossAvx2(layer, part, (to - from) * 8, blended);
            continue;
        }
#endif
        acrossPlain(layer, part, (to - from) * 8, blended);
    }
    for (int j = j0; j < j1; ++j) {
        uchar *row = out + (j - j0) * stride;
#if LUSTRAVA_X86_KERNELS
        if (m_widest) {
            downAvx512(columns, scratch.reading.data(), height, rowOffset(j), scratch.rows.data(), rowsLo, n,
                       row);
            continue;
        }
        if (m_wide) {
            downAvx2(columns, scratch.reading.data(), height, rowOffset(j), scratch.rows.data(), rowsLo, n,
                     row);
            continue;
        }
#endif
        downPlain(columns, height, rowOffset(j), scratch.rows.data(), rowsLo, n, row);
    }
}

void ColumnWarp::renderPixels(int j0, int j1, int i0, int i1, uchar *out, qsizetype stride,
                              const ColumnTable &t) const
{
    const double height = m_canvas.height;
    const int bottomTop = m_canvas.height - m_canvas.bottomHeight;
    const Bitmap &top = m_canvas.top;
    // The 2 x 2 block of canvas pixels at (x, y), transparent outside the layers.
    const auto block = [&](int x, int y, uint32_t pixels[4]) {
        for (int k = 0; k < 4; ++k) {
            const int px = x + k % 2, py = y + k / 2;
            pixels[k] = 0;
            const int tx = px - m_canvas.topX, ty = py - m_canvas.topY;
            if (tx >= 0 && ty >= 0 && tx < top.width() && ty < top.height())
                std::memcpy(&pixels[k], top.row(ty) + qsizetype(tx) * 4, 4);
        }
        // The strip's pixels of the block, made for it alone.
        const int left = std::max(x, 0), right = std::min(x + 1, m_canvas.width - 1);
        const int first = std::max(y, bottomTop), last = std::min(y + 1, m_canvas.height - 1);
        if (left > right || first > last)
            return;
        uint32_t made[4] = {};
        const std::pair<int, int> spans[2] = { { left, right + 1 }, { left, right + 1 } };
        m_canvas.bottomBlock(left, right - left + 1, first - bottomTop, last - first + 1,
                             reinterpret_cast<uchar *>(made), 8, spans);
        for (int py = first; py <= last; ++py)
            for (int px = left; px <= right; ++px)
                pixels[(py - y) * 2 + (px - x)] = made[(py - first) * 2 + (px - left)];
    };
    for (int j = j0; j < j1; ++j) {
        const double bv = rowOffset(j);
        uchar *row = out + (j - j0) * stride;
        for (int i = i0; i < i1; ++i) {
            const size_t k = size_t(i - i0);
            const double fy = sourceRow(height, t.dX[k], t.r[k], bv);
            uint32_t v = 0;
            if (t.inside[k] && fy > -1 && fy < height) {
                const int y0 = int(fy + 1) - 1;
                const int wy = std::clamp(int((fy - y0) * 256 + 0.5), 0, 256);
                uint32_t p[4];
                block(t.x0[k], y0, p);
                v = lerpPixels(lerpPixels(p[0], p[1], t.wx[k]), lerpPixels(p[2], p[3], t.wx[k]), wy);
            }
            std::memcpy(row + (i - i0) * 4, &v, 4);
        }
    }
}

} // namespace lustrava

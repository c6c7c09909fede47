#include "AxisResample.h"

#include "Kernels.h"

#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace lustrava::axis {

// Fits each output pixel's taps into a window of four source pixels that starts at its lowest
// index. Taps at 5, 6 and 7, for example, give offset 20, with the weights of 5 and 6 in lo and
// that of 7 in hi. After false the plan is only partly filled and must not be used.
bool makeFourTaps(const int *begin, const RowTap *taps, int count, FourTaps &plan)
{
    plan.count = count;
    plan.offset.assign(size_t(count), 0);
    plan.lo.assign(size_t(count) * 8, 0);
    plan.hi.assign(size_t(count) * 8, 0);
    for (int i = 0; i < count; ++i) {
        const int b = begin[i], e = begin[i + 1];
        if (b == e)
            continue; // no taps: weights 0, transparent
        int first = taps[b].index, last = taps[b].index;
        for (int t = b; t < e; ++t) {
            first = std::min(first, taps[t].index);
            last = std::max(last, taps[t].index);
        }
        // A window is one 16-byte load, four pixels, so the outermost taps may lie at most 3
        // apart.
        if (last - first > 3)
            return false;
        plan.offset[size_t(i)] = first * 4;
        for (int t = b; t < e; ++t) {
            const int k = taps[t].index - first;
            int16_t *w = (k < 2 ? plan.lo.data() : plan.hi.data()) + size_t(i) * 8;
            // The weight is repeated for the four channels, and added rather than assigned so that
            // several taps on the same source pixel count together.
            for (int c = 0; c < 4; ++c)
                w[c * 2 + (k & 1)] = int16_t(w[c * 2 + (k & 1)] + taps[t].weight);
        }
    }
    return true;
}

#if LUSTRAVA_X86_KERNELS

namespace {

// The four channel sums of one output pixel in each 128-bit lane: the 16 source bytes regrouped so that
// pixels 0, 1 (and 2, 3) of each channel lie side by side for one multiply-add with their two weights.
[[gnu::target("avx2")]] inline __m256i sumsOfTwo(__m256i pixels, __m256i lo, __m256i hi)
{
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5,
                                           2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i paired = _mm256_shuffle_epi8(pixels, order);
    // Channel values 10 and 13 at weight 8192 each sum to 188416; with 8192 added, the shift gives
    // 12, which is 11.5 rounded up.
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(paired, zero), lo),
                                          _mm256_madd_epi16(_mm256_unpackhi_epi8(paired, zero), hi));
    // roundWeighted: (sum + half) >> bits; the packs after it clamp to 255.
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(8192)), 14);
}

// Loads the windows of output pixels i and i + 1, one per lane. Their weights are adjacent in the
// plan, so a single 32-byte load fetches both; i + 1 must be below the plan's count.
[[gnu::target("avx2")]] inline __m256i twoPixels(const uchar *line, const FourTaps &plan, int i)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + plan.offset[size_t(i)]));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + plan.offset[size_t(i) + 1]));
    const __m256i pixels = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plan.lo.data() + size_t(i) * 8));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plan.hi.data() + size_t(i) * 8));
    return sumsOfTwo(pixels, lo, hi);
}

} // namespace

[[gnu::target("avx2")]] void horizontalFourTapsAvx2(const uchar *line, const FourTaps &plan, uchar *out,
                                                    int from)
{
    const int n = plan.count;
    int i = from;
    // Packing works within lanes: pixels come out as 0 2 4 6 | 1 3 5 7, put back in order at the end.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 8 <= n; i += 8) {
        const __m256i a = twoPixels(line, plan, i), b = twoPixels(line, plan, i + 2);
        const __m256i c = twoPixels(line, plan, i + 4), d = twoPixels(line, plan, i + 6);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i * 4),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    // One pixel at a time, in the low lane; the upper lane is undefined after the casts and is not
    // used. Just 4 bytes are stored, so nothing is written past the last output pixel.
    for (; i < n; ++i) {
        const __m128i pixels
            = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + plan.offset[size_t(i)]));
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(plan.lo.data() + size_t(i) * 8));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(plan.hi.data() + size_t(i) * 8));
        const __m256i v = sumsOfTwo(_mm256_castsi128_si256(pixels), _mm256_castsi128_si256(lo),
                                    _mm256_castsi128_si256(hi));
        const __m128i low = _mm256_castsi256_si128(v);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(low, low), low));
        std::memcpy(out + i * 4, &bytes, 4);
    }
}

namespace {

// Rows a, b at the weights of w01 and, with more than two rows, c, d at those of w23: the rounded sums of
// one quarter of their 32 bytes (which quarter: ab and cd unpacked low or high, then high says which half).
// Three rows carry the rounding in the place of the fourth: a row of 32s at weight 256 adds the 8192.
template<int Rows>
[[gnu::target("avx2")]] inline __m256i quarterSums(__m256i ab, __m256i cd, __m256i w01, __m256i w23,
                                                   bool high)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i p = high ? _mm256_unpackhi_epi8(ab, zero) : _mm256_unpacklo_epi8(ab, zero);
    __m256i s = _mm256_madd_epi16(p, w01);
    if constexpr (Rows > 2) {
        const __m256i q = high ? _mm256_unpackhi_epi8(cd, zero) : _mm256_unpacklo_epi8(cd, zero);
        s = _mm256_add_epi32(s, _mm256_madd_epi16(q, w23));
    }
    if constexpr (Rows != 3)
        s = _mm256_add_epi32(s, _mm256_set1_epi32(8192));
    return _mm256_srai_epi32(s, 14);
}

[[gnu::target("avx2")]] inline __m256i load32(const uchar *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Bytes [0, n) of rows r[0 .. Rows) (with three, a row of 32s stands for the fourth), 32 at a time.
template<int Rows>
[[gnu::target("avx2")]] int blendRowsOf(const uchar *const *r, __m256i w01, __m256i w23, uchar *out, int n)
{
    const uchar *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
    const __m256i fourth = _mm256_set1_epi8(32);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = load32(r0 + x), b = load32(r1 + x);
        const __m256i c = Rows > 2 ? load32(r2 + x) : fourth, d = Rows > 3 ? load32(r3 + x) : fourth;
        const __m256i ab0 = _mm256_unpacklo_epi8(a, b), ab1 = _mm256_unpackhi_epi8(a, b);
        const __m256i cd0 = Rows > 2 ? _mm256_unpacklo_epi8(c, d) : c;
        const __m256i cd1 = Rows > 2 ? _mm256_unpackhi_epi8(c, d) : c;
        const __m256i bytes
            = _mm256_packus_epi16(_mm256_packs_epi32(quarterSums<Rows>(ab0, cd0, w01, w23, false),
                                                     quarterSums<Rows>(ab0, cd0, w01, w23, true)),
                                  _mm256_packs_epi32(quarterSums<Rows>(ab1, cd1, w01, w23, false),
                                                     quarterSums<Rows>(ab1, cd1, w01, w23, true)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), bytes);
    }
    return x;
}

} // namespace

FewRows fewRows(const uchar *const *rows, const RowTap *taps, int count)
{
    int weights[4] = {};
    FewRows few;
    for (int t = 0; t < 4; ++t) {
        weights[t] = t < count ? taps[t].weight : 0;
        few.rows[t] = t < count ? rows[t] : rows[0];
    }
    if (count == 3)
        weights[3] = 256;
    few.weights01 = int32_t((uint32_t(uint16_t(weights[1])) << 16) | uint16_t(weights[0]));
    few.weights23 = int32_t((uint32_t(uint16_t(weights[3])) << 16) | uint16_t(weights[2]));
    return few;
}

[[gnu::target("avx2")]] void blendFewRowsAvx2(const uchar *const *rows, const RowTap *taps, int count,
                                              uchar *out, int n)
{
    // The weights and row pointers held in registers.
    const FewRows few = fewRows(rows, taps, count);
    const uchar *const *r = few.rows;
    const __m256i w01 = _mm256_set1_epi32(few.weights01), w23 = _mm256_set1_epi32(few.weights23);
    int x = count <= 2 ? blendRowsOf<2>(r, w01, w23, out, n)
        : count == 3   ? blendRowsOf<3>(r, w01, w23, out, n)
                       : blendRowsOf<4>(r, w01, w23, out, n);
    for (; x < n; ++x) {
        int s = 0;
        for (int t = 0; t < count; ++t)
            s += rows[t][x] * taps[t].weight;
        out[x] = uchar(std::min((s + 8192) >> 14, 255));
    }
}

#else

void horizontalFourTapsAvx2(const uchar *, const FourTaps &, uchar *, int) { }
void blendFewRowsAvx2(const uchar *const *, const RowTap *, int, uchar *, int) { }

#endif

} // namespace lustrava::axis

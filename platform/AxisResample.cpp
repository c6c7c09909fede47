#include "AxisResample.h"

#include "Kernels.h"

#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace lustrava::axis {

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
        if (last - first > 3)
            return false;
        plan.offset[size_t(i)] = first * 4;
        for (int t = b; t < e; ++t) {
            const int k = taps[t].index - first;
            int16_t *w = (k < 2 ? plan.lo.data() : plan.hi.data()) + size_t(i) * 8;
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
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(paired, zero), lo),
                                          _mm256_madd_epi16(_mm256_unpackhi_epi8(paired, zero), hi));
    // roundWeighted: (sum + half) >> bits; the packs after it clamp to 255.
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(8192)), 14);
}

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

[[gnu::target("avx2")]] void horizontalFourTapsAvx2(const uchar *line, const FourTaps &plan, uchar *out)
{
    const int n = plan.count;
    int i = 0;
    // Packing works within lanes: pixels come out as 0 2 4 6 | 1 3 5 7, put back in order at the end.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 8 <= n; i += 8) {
        const __m256i a = twoPixels(line, plan, i), b = twoPixels(line, plan, i + 2);
        const __m256i c = twoPixels(line, plan, i + 4), d = twoPixels(line, plan, i + 6);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i * 4),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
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

[[gnu::target("avx2")]] void halveRowsAvx2(const uchar *upper, const uchar *lower, uchar *out, int pixels)
{
    int i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const uchar *p = upper + i * 8, *q = lower + i * 8;
        const __m256 v0
            = _mm256_castsi256_ps(_mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q))));
        const __m256 v1 = _mm256_castsi256_ps(
            _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 32))));
        // Within lanes: even pixels 0 2 8 10 | 4 6 12 14, odd ones beside them; the average comes out as
        // 0 1 4 5 | 2 3 6 7.
        const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256i averaged = _mm256_avg_epu8(even, odd);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i * 4),
                            _mm256_permute4x64_epi64(averaged, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; i < pixels; ++i)
        for (int c = 0; c < 4; ++c) {
            const int left = (upper[i * 8 + c] + lower[i * 8 + c] + 1) >> 1;
            const int right = (upper[i * 8 + 4 + c] + lower[i * 8 + 4 + c] + 1) >> 1;
            out[i * 4 + c] = uchar((left + right + 1) >> 1);
        }
}

#else

void horizontalFourTapsAvx2(const uchar *, const FourTaps &, uchar *) { }
void halveRowsAvx2(const uchar *, const uchar *, uchar *, int) { }

#endif

} // namespace lustrava::axis

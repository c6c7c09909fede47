#include "AxisResample.h"

#include "Kernels.h"

#if LUSTRAVA_X86_KERNELS
// GCC 12's 512-bit intrinsics start from a self-initialised "undefined" register, which it then warns
// may be uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

#include <algorithm>

// The 512-bit forms of the passes in AxisResample.cpp: the same integer steps on twice the bytes, the
// ragged end of a row done with masked loads and stores instead of one pixel at a time.
namespace lustrava::axis {

#if LUSTRAVA_X86_KERNELS

#define LUSTRAVA_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

namespace {

// The first n of 64 bytes.
[[LUSTRAVA_AVX512]] inline __mmask64 firstBytes(int n)
{
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

// The first n of 16 dwords.
[[LUSTRAVA_AVX512]] inline __mmask16 firstDwords(int n)
{
    return n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1);
}

// One quarter of the bytes of the rows, weighed and rounded, (sum + 8192) >> 14 in 32-bit lanes: rows a, b
// interleaved in ab at the weights of w01, and with more than two rows c, d in cd at those of w23. Three
// rows carry the rounding in the place of the fourth: a row of 32s at weight 256 adds the 8192.
template<int Rows>
[[LUSTRAVA_AVX512]] inline __m512i quarterSums(__m512i ab, __m512i cd, __m512i w01, __m512i w23, bool high)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i p = high ? _mm512_unpackhi_epi8(ab, zero) : _mm512_unpacklo_epi8(ab, zero);
    __m512i s = _mm512_madd_epi16(p, w01);
    if constexpr (Rows > 2) {
        const __m512i q = high ? _mm512_unpackhi_epi8(cd, zero) : _mm512_unpacklo_epi8(cd, zero);
        s = _mm512_add_epi32(s, _mm512_madd_epi16(q, w23));
    }
    if constexpr (Rows != 3)
        s = _mm512_add_epi32(s, _mm512_set1_epi32(8192));
    return _mm512_srai_epi32(s, 14);
}

// 64 bytes of the blend; the unpacks and packs all work within 128-bit lanes, so the order holds.
template<int Rows>
[[LUSTRAVA_AVX512]] inline __m512i blend64(__m512i a, __m512i b, __m512i c, __m512i d, __m512i w01,
                                           __m512i w23)
{
    const __m512i ab0 = _mm512_unpacklo_epi8(a, b), ab1 = _mm512_unpackhi_epi8(a, b);
    const __m512i cd0 = Rows > 2 ? _mm512_unpacklo_epi8(c, d) : c,
                  cd1 = Rows > 2 ? _mm512_unpackhi_epi8(c, d) : c;
    return _mm512_packus_epi16(_mm512_packs_epi32(quarterSums<Rows>(ab0, cd0, w01, w23, false),
                                                  quarterSums<Rows>(ab0, cd0, w01, w23, true)),
                               _mm512_packs_epi32(quarterSums<Rows>(ab1, cd1, w01, w23, false),
                                                  quarterSums<Rows>(ab1, cd1, w01, w23, true)));
}

// Rows r0 .. r3 (as many as Rows; with three, d stands for the fourth).
template<int Rows>
[[LUSTRAVA_AVX512]] void blendRowsOf(const uchar *const *r, __m512i w01, __m512i w23, uchar *out, int n)
{
    const uchar *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
    const __m512i d = _mm512_set1_epi8(32);
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i c = Rows > 2 ? _mm512_loadu_si512(r2 + x) : d;
        const __m512i bytes = blend64<Rows>(_mm512_loadu_si512(r0 + x), _mm512_loadu_si512(r1 + x), c,
                                            Rows > 3 ? _mm512_loadu_si512(r3 + x) : d, w01, w23);
        _mm512_storeu_si512(out + x, bytes);
    }
    if (x < n) {
        // The masked loads read nothing past the row's end.
        const __mmask64 m = firstBytes(n - x);
        const __m512i c = Rows > 2 ? _mm512_maskz_loadu_epi8(m, r2 + x) : d;
        const __m512i bytes
            = blend64<Rows>(_mm512_maskz_loadu_epi8(m, r0 + x), _mm512_maskz_loadu_epi8(m, r1 + x), c,
                            Rows > 3 ? _mm512_maskz_loadu_epi8(m, r3 + x) : d, w01, w23);
        _mm512_mask_storeu_epi8(out + x, m, bytes);
    }
}

// The channel sums of four output pixels, one in each 128-bit lane, rounded: as sumsOfTwo in
// AxisResample.cpp, four lanes instead of two.
[[LUSTRAVA_AVX512]] inline __m512i fourPixels(const uchar *line, const FourTaps &plan, int i)
{
    const int *offset = plan.offset.data() + i;
    __m512i pixels
        = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + offset[0])));
    pixels
        = _mm512_inserti32x4(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + offset[1])), 1);
    pixels
        = _mm512_inserti32x4(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + offset[2])), 2);
    pixels
        = _mm512_inserti32x4(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + offset[3])), 3);
    const __m512i lo = _mm512_loadu_si512(plan.lo.data() + size_t(i) * 8);
    const __m512i hi = _mm512_loadu_si512(plan.hi.data() + size_t(i) * 8);
    // Pixels 0, 1 (and 2, 3) of each channel side by side for one multiply-add with their two weights.
    const __m512i order
        = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i paired = _mm512_shuffle_epi8(pixels, order);
    const __m512i sums = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi8(paired, zero), lo),
                                          _mm512_madd_epi16(_mm512_unpackhi_epi8(paired, zero), hi));
    return _mm512_srai_epi32(_mm512_add_epi32(sums, _mm512_set1_epi32(8192)), 14);
}

} // namespace

[[LUSTRAVA_AVX512]] void horizontalFourTapsAvx512(const uchar *line, const FourTaps &plan, uchar *out)
{
    const int n = plan.count;
    int i = 0;
    // After the packs, dword 4 L + k of the result holds pixel 4 k + L: put them back in order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (; i + 16 <= n; i += 16) {
        const __m512i a = fourPixels(line, plan, i), b = fourPixels(line, plan, i + 4);
        const __m512i c = fourPixels(line, plan, i + 8), d = fourPixels(line, plan, i + 12);
        const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(a, b), _mm512_packs_epi32(c, d));
        _mm512_storeu_si512(out + i * 4, _mm512_permutexvar_epi32(order, bytes));
    }
    horizontalFourTapsAvx2(line, plan, out, i);
}

[[LUSTRAVA_AVX512]] void blendFewRowsAvx512(const uchar *const *rows, const RowTap *taps, int count,
                                            uchar *out, int n)
{
    const FewRows few = fewRows(rows, taps, count);
    const uchar *const *r = few.rows;
    const __m512i w01 = _mm512_set1_epi32(few.weights01), w23 = _mm512_set1_epi32(few.weights23);
    if (count <= 2)
        blendRowsOf<2>(r, w01, w23, out, n);
    else if (count == 3)
        blendRowsOf<3>(r, w01, w23, out, n);
    else
        blendRowsOf<4>(r, w01, w23, out, n);
}

namespace {

// Sixteen output pixels from the two rows' 32 source pixels (v0 and v1 hold them averaged down the
// column): each pair of neighbours averaged again.
[[LUSTRAVA_AVX512]] inline __m512i halve32(__m512i v0, __m512i v1)
{
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    return _mm512_avg_epu8(_mm512_permutex2var_epi32(v0, evens, v1), _mm512_permutex2var_epi32(v0, odds, v1));
}

} // namespace

[[LUSTRAVA_AVX512]] void halveRowsAvx512(const uchar *upper, const uchar *lower, uchar *out, int pixels)
{
    int i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uchar *p = upper + i * 8, *q = lower + i * 8;
        const __m512i v0 = _mm512_avg_epu8(_mm512_loadu_si512(p), _mm512_loadu_si512(q));
        const __m512i v1 = _mm512_avg_epu8(_mm512_loadu_si512(p + 64), _mm512_loadu_si512(q + 64));
        _mm512_storeu_si512(out + i * 4, halve32(v0, v1));
    }
    if (i < pixels) {
        // Fewer than sixteen left: masked loads of their 2 (pixels - i) source pixels.
        const int left = pixels - i;
        const __mmask16 m0 = firstDwords(2 * left), m1 = firstDwords(std::max(0, 2 * left - 16));
        const uchar *p = upper + i * 8, *q = lower + i * 8;
        const __m512i v0 = _mm512_avg_epu8(_mm512_maskz_loadu_epi32(m0, p), _mm512_maskz_loadu_epi32(m0, q));
        const __m512i v1
            = _mm512_avg_epu8(_mm512_maskz_loadu_epi32(m1, p + 64), _mm512_maskz_loadu_epi32(m1, q + 64));
        _mm512_mask_storeu_epi32(out + i * 4, firstDwords(left), halve32(v0, v1));
    }
}

#undef LUSTRAVA_AVX512

#else

void horizontalFourTapsAvx512(const uchar *, const FourTaps &, uchar *) { }
void blendFewRowsAvx512(const uchar *const *, const RowTap *, int, uchar *, int) { }
void halveRowsAvx512(const uchar *, const uchar *, uchar *, int) { }

#endif

} // namespace lustrava::axis

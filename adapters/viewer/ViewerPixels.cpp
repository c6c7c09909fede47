#include "ViewerPixels.h"

#include "platform/Kernels.h"

// GCC 12's 512-bit intrinsics start from a self-initialised "undefined" register, which it then warns
// may be uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lustrava {

namespace {

// Four pixels from RGBA byte order to ARGB32's (B, G, R, A in memory): red and blue change places.
inline __m128i swapRedBlue(__m128i p)
{
    const __m128i greenAlpha = _mm_set1_epi32(int(0xff00ff00));
    const __m128i low = _mm_set1_epi32(0xff);
    return _mm_or_si128(
        _mm_and_si128(p, greenAlpha),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_slli_epi32(_mm_and_si128(p, low), 16)));
}

inline quint32 swapRedBlue(quint32 p)
{
    return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
}

void swapRow(const quint32 *in, quint32 *out, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         swapRedBlue(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x))));
    for (; x < width; ++x)
        out[x] = swapRedBlue(in[x]);
}

// Source-over of four premultiplied ARGB32 pixels onto four opaque ground pixels: the ground's
// channels times 255 - alpha, rounded as the painter's byte multiply rounds ((v + (v >> 8) + 128) >> 8
// of v = channel * factor, each channel in a 16-bit lane), added byte-wise: the sum of a premultiplied
// channel and what shows of the ground never passes 255.
inline __m128i over4(__m128i s, __m128i ground)
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    // 255 - alpha in both 16-bit halves of every pixel.
    __m128i inverse = _mm_srli_epi32(_mm_xor_si128(s, _mm_set1_epi32(-1)), 24);
    inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(ground, mask), inverse);
    __m128i ag = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(ground, 8), mask), inverse);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half), 8);
    const __m128i shown = _mm_or_si128(_mm_and_si128(rb, mask), _mm_slli_epi16(ag, 8));
    return _mm_add_epi8(s, shown);
}

inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 rb = (x & 0x00ff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    quint32 ag = ((x >> 8) & 0x00ff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

inline quint32 over(quint32 s, QRgb ground)
{
    return s + byteMul(ground, 255 - (s >> 24));
}

// Eight pixels at a time, the same integer steps as over4; opaque runs skip the multiplies (they add
// nothing), and the byte order is changed on the way when swap is set.
template<bool swap>
[[gnu::target("avx2")]] int overRowAvx2(const quint32 *in, quint32 *out, int width, const quint32 *ground)
{
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000));
    const __m256i swapOrder = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0,
                                               3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + x));
        if constexpr (swap)
            s = _mm256_shuffle_epi8(s, swapOrder);
        // Every pixel opaque: nothing of the ground shows.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alpha), alpha)) != -1) {
            const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ground + x));
            __m256i inverse = _mm256_srli_epi32(_mm256_xor_si256(s, _mm256_set1_epi32(-1)), 24);
            inverse = _mm256_or_si256(inverse, _mm256_slli_epi32(inverse, 16));
            __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(g, mask), inverse);
            __m256i ag = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(g, 8), mask), inverse);
            rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
            ag = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half), 8);
            s = _mm256_add_epi8(s, _mm256_or_si256(_mm256_and_si256(rb, mask), _mm256_slli_epi16(ag, 8)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), s);
    }
    return x;
}

#define LUSTRAVA_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

// Sixteen pixels of overRowAvx2's steps; the pixels a row ends with go through masked loads and stores.
template<bool swap>
[[LUSTRAVA_AVX512]] inline __m512i over16(__m512i s, __m512i g)
{
    const __m512i swapOrder
        = _mm512_broadcast_i32x4(_mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    if constexpr (swap)
        s = _mm512_shuffle_epi8(s, swapOrder);
    // Every pixel opaque (at or above 0xff000000): nothing of the ground shows.
    if (_mm512_cmplt_epu32_mask(s, _mm512_set1_epi32(int(0xff000000))) == 0)
        return s;
    const __m512i mask = _mm512_set1_epi32(0x00ff00ff);
    const __m512i half = _mm512_set1_epi16(0x80);
    __m512i inverse = _mm512_srli_epi32(_mm512_ternarylogic_epi32(s, s, s, 0x55), 24);
    inverse = _mm512_or_si512(inverse, _mm512_slli_epi32(inverse, 16));
    __m512i rb = _mm512_mullo_epi16(_mm512_and_si512(g, mask), inverse);
    __m512i ag = _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(g, 8), mask), inverse);
    rb = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(rb, _mm512_srli_epi16(rb, 8)), half), 8);
    ag = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(ag, _mm512_srli_epi16(ag, 8)), half), 8);
    return _mm512_add_epi8(s, _mm512_or_si512(_mm512_and_si512(rb, mask), _mm512_slli_epi16(ag, 8)));
}

template<bool swap>
[[LUSTRAVA_AVX512]] void overRowAvx512(const quint32 *in, quint32 *out, int width, const quint32 *ground)
{
    int x = 0;
    for (; x + 16 <= width; x += 16)
        _mm512_storeu_si512(out + x,
                            over16<swap>(_mm512_loadu_si512(in + x), _mm512_loadu_si512(ground + x)));
    if (x < width) {
        const __mmask16 m = __mmask16((1u << (width - x)) - 1);
        _mm512_mask_storeu_epi32(
            out + x, m,
            over16<swap>(_mm512_maskz_loadu_epi32(m, in + x), _mm512_maskz_loadu_epi32(m, ground + x)));
    }
}

#undef LUSTRAVA_AVX512

// A row of pixels drawn over a row of ground pixels, from RGBA byte order when swap is set.
template<bool swap>
void overRow(const quint32 *in, quint32 *out, int width, const quint32 *ground)
{
    if (activeKernels() >= Kernels::Avx512) {
        overRowAvx512<swap>(in, out, width, ground);
        return;
    }
    int x = activeKernels() >= Kernels::Avx2 ? overRowAvx2<swap>(in, out, width, ground) : 0;
    for (; x + 4 <= width; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
        if constexpr (swap)
            p = swapRedBlue(p);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         over4(p, _mm_loadu_si128(reinterpret_cast<const __m128i *>(ground + x))));
    }
    for (; x < width; ++x)
        out[x] = over(swap ? swapRedBlue(in[x]) : in[x], ground[x]);
}

// The board's pixels under a picture `width` wide at `at` on it: the rows of even and of odd squares.
struct GroundRows
{
    std::vector<quint32> even, odd;
    int square;
    int top;

    GroundRows(const Checkerboard &board, QPoint at, int width)
        : even(size_t(std::max(width, 0))), odd(even.size()), square(std::max(1, board.square)), top(at.y())
    {
        for (int x = 0; x < width; ++x) {
            const bool second = ((x + at.x()) / square) % 2 == 1;
            even[size_t(x)] = second ? board.second : board.first;
            odd[size_t(x)] = second ? board.first : board.second;
        }
    }

    const quint32 *under(int y) const { return ((y + top) / square) % 2 ? odd.data() : even.data(); }
};

// Reuses the target's memory when it is free and of the size.
void prepareTarget(const QImage &source, QImage::Format format, QImage &target)
{
    if (target.size() == source.size() && target.isDetached()
        && (target.format() == QImage::Format_ARGB32_Premultiplied
            || target.format() == QImage::Format_RGB32)) {
        target.reinterpretAsFormat(format);
        return;
    }
    target = QImage(source.size(), format);
}

} // namespace

void convertForDrawing(const QImage &source, QImage &target)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || source.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Shares the pixels when they are in the format already.
        target = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    prepareTarget(source, QImage::Format_ARGB32_Premultiplied, target);
    if (target.isNull())
        return;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // One pass of a few megabytes on the painting thread: the pool's threads would only hand the
    // freshly written lines from their caches to this one.
    for (int y = 0; y < source.height(); ++y)
        swapRow(reinterpret_cast<const quint32 *>(source.constScanLine(y)),
                reinterpret_cast<quint32 *>(bits + y * stride), source.width());
}

void convertForDrawingOver(const QImage &source, QRgb background, QImage &target)
{
    convertForDrawingOver(source, Checkerboard { background, background, 1 }, QPoint(0, 0), target);
}

void drawOver(QImage &pixels, QRgb background)
{
    drawOver(pixels, Checkerboard { background, background, 1 }, QPoint(0, 0));
}

void convertForDrawingOver(const QImage &source, const Checkerboard &board, QPoint at, QImage &target)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || source.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Writing detaches the converted image from the source it may share.
        QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        drawOver(converted, board, at);
        target = converted;
        return;
    }
    prepareTarget(source, QImage::Format_RGB32, target);
    if (target.isNull())
        return;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const GroundRows ground(board, at, source.width());
    for (int y = 0; y < source.height(); ++y)
        overRow<true>(reinterpret_cast<const quint32 *>(source.constScanLine(y)),
                      reinterpret_cast<quint32 *>(bits + y * stride), source.width(), ground.under(y));
}

void drawOver(QImage &pixels, const Checkerboard &board, QPoint at)
{
    if (pixels.isNull() || pixels.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    uchar *bits = pixels.bits();
    const qsizetype stride = pixels.bytesPerLine();
    const GroundRows ground(board, at, pixels.width());
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(bits + y * stride);
        overRow<false>(row, row, pixels.width(), ground.under(y));
    }
    pixels.reinterpretAsFormat(QImage::Format_RGB32);
}

} // namespace lustrava

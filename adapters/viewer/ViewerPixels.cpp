#include "ViewerPixels.h"

#include <emmintrin.h>

#include <cstring>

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

} // namespace

void convertForDrawing(const QImage &source, QImage &target)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || source.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Shares the pixels when they are in the format already.
        target = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    if (target.size() != source.size() || target.format() != QImage::Format_ARGB32_Premultiplied
        || !target.isDetached())
        target = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return;
    // One pass of a few megabytes: the memory's speed, which more threads do not raise here.
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = 0; y < source.height(); ++y)
        swapRow(reinterpret_cast<const quint32 *>(source.constScanLine(y)),
                reinterpret_cast<quint32 *>(bits + y * stride), source.width());
}

} // namespace lustrava

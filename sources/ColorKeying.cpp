/*
 * Turns the background of a picture transparent by an exact colour match with its top-left pixel.
 * CreateColorKeyedImage renders a filter image to pixels, hands them to keyReferenceColor and
 * wraps the result; an empty result at either stage is passed on as an empty image.
 */
#include "ColorKeying.h"

#include "platform/Parallel.h"
#include "render/Compositor.h"

#include <cstring>

namespace lustrava {

Bitmap keyReferenceColor(const Bitmap &bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return {};
    const Bitmap source = bitmap.isResultLayout() ? bitmap : bitmap.toResultLayout();
    if (source.isNull())
        return {};
    const int width = source.width(), height = source.height();
    QImage keyed = allocateResultImage(width, height, Contents::Uninitialized);
    if (keyed.isNull() || keyed.bytesPerLine() != source.bytesPerRow())
        return {};

    const uchar *reference = source.bits();
    // The keyed pixel: the reference's colour bytes with alpha 0. Compared and written as whole words,
    // the colour bytes being the first three in memory.
    quint32 keyPixel, keyColor;
    std::memcpy(&keyPixel, reference, 4);
    reinterpret_cast<uchar *>(&keyPixel)[3] = 0;
    // Set through memory, not as a constant, so the mask covers the first three bytes in either
    // byte order.
    quint32 colorMask = 0;
    std::memset(&colorMask, 0xff, 3);
    keyColor = keyPixel & colorMask;

    uchar *out = keyed.bits();
    const qsizetype stride = keyed.bytesPerLine();
    // Each band writes only its own rows, so the bands need no lock.
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar *in = source.row(y);
            uchar *row = out + y * stride;
            for (int x = 0; x < width; ++x) {
                quint32 pixel;
                std::memcpy(&pixel, in + x * 4, 4);
                // With a top-left pixel of (255, 255, 255, 255), (255, 255, 255, 128) becomes
                // (255, 255, 255, 0), while (255, 255, 254, 255) is kept.
                if ((pixel & colorMask) == keyColor)
                    pixel = keyPixel;
                std::memcpy(row + x * 4, &pixel, 4);
            }
        }
    });
    return Bitmap(std::move(keyed));
}

FilterImage CreateColorKeyedImage(const FilterImage &image)
{
    const Bitmap rendered = CreateRenderedImage(image);
    if (rendered.isNull())
        return {};
    const Bitmap keyed = keyReferenceColor(rendered);
    if (keyed.isNull())
        return {};
    return FilterImage::imageWithCGImage(keyed);
}

} // namespace lustrava

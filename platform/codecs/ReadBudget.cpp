/*
 * Checks before decoding whether a picture fits the memory budget, supplies the cleared bitmap
 * that a reader fills, and turns straight alpha into premultiplied.
 */
#include "platform/codecs/ReadBudget.h"

#include <cstdlib>

namespace lustrava {

QString decodeBudgetError(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 workingBytes)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("the picture claims a size of %1 × %2 pixels").arg(width).arg(height);
    // With 256 MB of working data 1280 MB remain; at 8 bytes a pixel, a width of 20,000 passes up
    // to a height of 8,388.
    const qint64 room = decodeBudgetBytes - workingBytes;
    // Divided, not multiplied: the claims come from the file.
    if (room > 0 && bytesPerPixel > 0 && width <= room / bytesPerPixel / height)
        return {};
    return QStringLiteral("decoding the picture of %1 × %2 pixels would take more than the %3 MB "
                          "Lustrava gives one picture")
        .arg(width)
        .arg(height)
        .arg(decodeBudgetBytes >> 20);
}

QImage allocateClearedPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    void *memory = std::calloc(size_t(width) * size_t(height), 4);
    if (!memory)
        return {};
    // The image owns the memory from here: the cleanup function frees it with the last copy that
    // shares it.
    QImage image(
        static_cast<uchar *>(memory), width, height, qsizetype(width) * 4,
        QImage::Format_RGBA8888_Premultiplied, [](void *p) { std::free(p); }, memory);
    // A null image never took the memory over, so its cleanup will not run.
    if (image.isNull())
        std::free(memory);
    return image;
}

void premultiplyInPlace(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const uint a = p[3];
            if (a == 255)
                continue;
            // x · a / 255, rounded to nearest.
            for (int c = 0; c < 3; ++c) {
                // For colour 200 and a = 128, t is 25728 and the result 100 (exactly 100.39).
                const uint t = p[c] * a + 128;
                p[c] = uchar((t + (t >> 8)) >> 8);
            }
        }
    }
    // Changes only the label; the bytes are already premultiplied.
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace lustrava

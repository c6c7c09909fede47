/*
 * Averages the colour bytes of one bitmap by summing each channel over the rows and scaling the
 * means. Pixels reach the loop either three or four bytes wide, and step carries that width, so
 * one loop serves both layouts.
 */
#include "AverageColor.h"

namespace lustrava::NSImageExtensions {

std::optional<Color> averageColor(const Image &image)
{
    const ImageRep *rep = image.bestRepresentation();
    if (!rep || rep->bitmap.isNull())
        return std::nullopt;
    QImage pixels = rep->bitmap.image();
    int step = 3;
    if (pixels.format() != QImage::Format_RGB888) {
        pixels = rep->bitmap.toResultLayout().image();
        step = 4;
    }
    // Widened before multiplying: 50000 x 50000 would overflow a 32-bit int.
    const qint64 count = qint64(pixels.width()) * pixels.height();
    if (count <= 0)
        return std::nullopt;
    // Row by row, so padding at row ends is never read; 64-bit sums hold any size.
    qint64 sum[3] = { 0, 0, 0 };
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *p = pixels.constScanLine(y);
        for (int x = 0; x < pixels.width(); ++x, p += step) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    const float n = float(count);
    auto component = [n](qint64 s) {
        return double((float(s) / n) * 0.00390625f);
    };
    return Color { component(sum[0]), component(sum[1]), component(sum[2]), 1.0 };
}

} // namespace lustrava::NSImageExtensions

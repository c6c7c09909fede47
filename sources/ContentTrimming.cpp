/*
 * Finds the part of a picture that differs from its top-left pixel and redraws a picture, whole or
 * cut to that part, at a wanted size. When trimming, scaleImageToSize takes its source rectangle
 * from usedRect, which runs usedRectOfBitmap on the picture's bitmap. The scan counts rows from
 * the top and turns its result into bottom-left coordinates at the end. A picture without content
 * gives a rectangle whose sides are not positive, which the scan itself does not treat as an
 * error.
 */
#include "ContentTrimming.h"

#include "platform/geometry/AspectScaling.h"
#include "platform/geometry/QtGeometry.h"

#include "platform/GraphicsContext.h"
#include "platform/Parallel.h"
#include "render/ImageConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

namespace lustrava {

namespace {

struct Bounds
{
    int minX, minY, maxX, maxY;
};

} // namespace

CGRect usedRectOfBitmap(const Bitmap &input, int tolerance)
{
    const Bitmap bitmap = input.isResultLayout() ? input : input.toResultLayout();
    const int W = bitmap.width(), H = bitmap.height();
    if (bitmap.isNull() || W <= 0 || H <= 0)
        return CGRectMake(W, H - 1, 1 - W, 1 - H);

    // Inverted bounds stand for no content: for 100 by 50 pixels they give (100, 49, -99, -49), as
    // the early return does. They also stay when tolerance is 510 or more, since the largest
    // distance, sqrt(4 · 255²), is 510 and nothing can exceed it.
    Bounds used { W, H, 0, 0 };
    if (tolerance < 0) {
        // Every distance is at least 0, so every pixel is content.
        used = { 0, 0, W - 1, H - 1 };
    } else if (tolerance < 510) {
        // sqrt(d2) > tolerance exactly when d2 > tolerance², the squares being whole numbers far below
        // 2^53 and the roots correctly rounded.
        const qint64 limit = qint64(tolerance) * tolerance;
        // Asked of the input, not of the converted copy; without alpha the fourth byte is left out
        // of the distance.
        const bool alpha = input.hasAlpha();
        const uchar *ref = bitmap.bits();
        quint32 refWord;
        std::memcpy(&refWord, ref, 4);
        const int r0 = ref[0], g0 = ref[1], b0 = ref[2], a0 = alpha ? ref[3] : 0;
        auto isContent = [&](const uchar *p) {
            quint32 word;
            std::memcpy(&word, p, 4);
            if (word == refWord)
                return false;
            const int dr = p[0] - r0, dg = p[1] - g0, db = p[2] - b0, da = alpha ? p[3] - a0 : 0;
            return qint64(dr * dr + dg * dg + db * db + da * da) > limit;
        };

        std::mutex merge;
        parallelRows(
            H,
            [&](int begin, int end) {
                // A band without content keeps these values, and merging them changes nothing.
                Bounds band { W, H, 0, 0 };
                for (int y = begin; y < end; ++y) {
                    const uchar *row = bitmap.row(y);
                    int first = 0;
                    while (first < W && !isContent(row + first * 4))
                        ++first;
                    if (first == W)
                        continue;
                    int last = W - 1;
                    // Stops at first, already known to be content, so a row with one such pixel
                    // gives last equal to first.
                    while (last > first && !isContent(row + last * 4))
                        --last;
                    band.minX = std::min(band.minX, first);
                    band.maxX = std::max(band.maxX, last);
                    band.minY = std::min(band.minY, y);
                    band.maxY = std::max(band.maxY, y);
                }
                const std::lock_guard<std::mutex> lock(merge);
                used.minX = std::min(used.minX, band.minX);
                used.maxX = std::max(used.maxX, band.maxX);
                used.minY = std::min(used.minY, band.minY);
                used.maxY = std::max(used.maxY, band.maxY);
            },
            64);
    }
    // Flips the rows: with H = 50 and content in rows 10 to 19, the rectangle starts at y = 30 and
    // is 10 high.
    return CGRectMake(used.minX, H - 1 - used.maxY, used.maxX - used.minX + 1, used.maxY - used.minY + 1);
}

namespace NSImageExtensions {

CGRect usedRect(const Image &image, int tolerance)
{
    const Bitmap bitmap = getCGImageRef(image);
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        throw TrimError("The picture has no pixels to trim.");
    return usedRectOfBitmap(bitmap, tolerance);
}

ImageRef scaleImageToSize(const Image &image, CGSize size, bool trim, int tolerance, bool expand,
                          bool scaleUp)
{
    const QSizeF points = image.size();
    // In pixels of the bitmap when trimming, in the picture's own points otherwise.
    const CGRect source
        = trim ? usedRect(image, tolerance) : RectWithSize({ points.width(), points.height() });
    CGRect destination;
    if (scaleUp || source.size.height > size.height || source.size.width > size.width)
        destination = AspectScaledRect(expand, source, RectWithSize(size));
    else
        destination = RectWithSize(source.size);

    const double w = destination.size.width, h = destination.size.height;
    // Written as a negation so that a NaN side is refused too.
    if (!(w > 0 && h > 0))
        throw TrimError("The picture cannot be drawn at a size that is not positive.");
    if (!(std::ceil(w) * std::ceil(h) <= double(maxCanvasPixels)))
        throw TrimError("The picture is too large to be drawn.");

    ImageRef drawn = Image::initWithSize(QSizeF(w, h));
    drawn->lockFocus();
    if (GraphicsContext *context = GraphicsContext::current())
        context->setImageInterpolation(InterpolationQuality::High);
    image.drawInRect(toQRectF(destination), toQRectF(source), CompositingOperation::SourceOver, 1.0);
    drawn->unlockFocus();

    // A picture backed by pixels, read from the drawing's TIFF form.
    return Image::initWithData(drawn->TIFFRepresentation());
}

} // namespace NSImageExtensions

} // namespace lustrava

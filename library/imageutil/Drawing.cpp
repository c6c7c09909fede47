/*
 * Wraps drawing into an image so that a std::exception reaches callers as a failed Status, and
 * offers helpers to draw one representation and to convert an interpolation code. Size checks come
 * before focus is locked, so a rejected image is never locked.
 */
#include "Drawing.h"

#include "InterpolatedDrawing.h"

#include <climits>
#include <cmath>
#include <exception>

namespace lustrava {

Status drawIntoImage(Image &image, const std::function<void(GraphicsContext &)> &draw)
{
    const QSizeF size = image.size();
    const double w = size.width(), h = size.height();
    if (!(w > 0 && h > 0))
        return Failure { QStringLiteral("the image of %1 x %2 points has no area").arg(w).arg(h) };
    // Fractional sizes count as whole pixels, and multiplying in double avoids integer overflow.
    if (!(std::ceil(w) * std::ceil(h) <= double(maxCanvasPixels)))
        return Failure {
            QStringLiteral("the image of %1 x %2 points is too large to draw into").arg(w).arg(h)
        };
    try {
        image.lockFocus();
        GraphicsContext *context = GraphicsContext::current();
        if (!context || context->target().isNull()) {
            image.unlockFocus();
            return Failure {
                QStringLiteral("the pixels of the %1 x %2 point image could not be made").arg(w).arg(h)
            };
        }
        // Catches every type in order to unlock, then rethrows: a std::exception becomes a Failure
        // below, anything else reaches the caller.
        try {
            draw(*context);
        } catch (...) {
            image.unlockFocus();
            throw;
        }
        image.unlockFocus();
    } catch (const std::exception &e) {
        return Failure { QString::fromLocal8Bit(e.what()) };
    }
    return {};
}

void drawRepresentation(const ImageRep &rep, const QRectF &rect)
{
    ImageRef single = Image::init();
    single->addRepresentation(rep);
    drawImageInRect(*single, rect);
}

InterpolationQuality interpolationFromCode(uint64_t code)
{
    // Without the cap, 2^32 + 3 would narrow to 3 and pass for a known code.
    return InterpolationQuality(int(std::min<uint64_t>(code, INT_MAX)));
}

} // namespace lustrava

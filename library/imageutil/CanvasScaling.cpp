/*
 * Fits a picture into a new canvas by resizing the picture itself and then drawing it centred. The
 * order matters: the old size and flag are remembered before they are changed, so that they can be
 * put back if drawing fails. Scaling by a factor takes the same path.
 */
#include "CanvasScaling.h"

#include "Drawing.h"
#include "InterpolatedDrawing.h"
#include "platform/geometry/QtGeometry.h"

#include <cmath>

namespace lustrava::NSImageExtensions {

ImageRef scaleImageToSize(Image &image, CGSize size)
{
    const double w = size.width, h = size.height;
    const QSizeF source = image.size();
    const double sw = source.width(), sh = source.height();
    // Written as a negation so that NaN is rejected too.
    if (!(w > 0 && h > 0 && sw > 0 && sh > 0))
        return nullptr;
    // 400 x 200 into 100 x 100 gives 0.25 and 0.5; the smaller makes 100 x 50, drawn at (0, 25).
    const float fw = float(w / sw), fh = float(h / sh);
    const float s = fw < fh ? fw : fh;
    const QSizeF fitted(sw * double(s), sh * double(s));
    // The float ratio can underflow to 0 or overflow to infinity even when both sizes passed the
    // first check.
    if (!(fitted.width() > 0 && fitted.height() > 0 && std::isfinite(fitted.width())
          && std::isfinite(fitted.height())))
        return nullptr;
    ImageRef canvas = Image::initWithSize(toQSizeF(size));
    const QSizeF before = image.size();
    const bool scaledBefore = image.scalesWhenResized();
    image.setScalesWhenResized(true);
    image.setSize(fitted);
    const Status drawn = drawIntoImage(*canvas, [&](GraphicsContext &context) {
        context.setImageInterpolation(InterpolationQuality::Low);
        const QRectF at((w - fitted.width()) * 0.5, (h - fitted.height()) * 0.5, fitted.width(),
                        fitted.height());
        drawImageInRect(image, at, {}, CompositingOperation::Copy, 1.0);
    });
    if (!drawn) {
        image.setSize(before);
        image.setScalesWhenResized(scaledBefore);
        return nullptr;
    }
    return canvas;
}

ImageRef scaleImage(Image &image, float factor)
{
    const QSizeF source = image.size();
    return scaleImageToSize(image, { source.width() * double(factor), source.height() * double(factor) });
}

} // namespace lustrava::NSImageExtensions

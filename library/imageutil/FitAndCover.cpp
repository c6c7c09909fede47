/*
 * Draws a picture onto a new canvas of a requested size, either whole with margins or filling the
 * canvas with the excess cut off. Both ways compute the scaled size, place it, draw through
 * drawIntoImage and pass the outcome to finish, which picks between canvas and null. The source
 * image is const: scaling happens through the destination rectangle, not by resizing it.
 */
#include "FitAndCover.h"

#include "Drawing.h"
#include "InterpolatedDrawing.h"
#include "platform/geometry/QtGeometry.h"

#include "library/text/SystemLog.h"

namespace lustrava::NSImageExtensions {

namespace {

const Color opaqueWhite { 1, 1, 1, 1 };

// A canvas whose drawing failed is dropped, so callers do not receive a half-drawn picture.
ImageRef finish(ImageRef canvas, const Status &drawn)
{
    if (drawn)
        return canvas;
    systemLog(QStringLiteral("Couldn't scale image %1").arg(drawn.reason()));
    return nullptr;
}

} // namespace

CGSize scaledSizeToFitSize(const Image &image, CGSize box)
{
    // Resolves to the overload taking a CGSize, so this is no recursion.
    return scaledSizeToFitSize(toCGSize(image.size()), box);
}

CGSize scaledSizeToCoverSize(const Image &image, CGSize box)
{
    return scaledSizeToCoverSize(toCGSize(image.size()), box);
}

CGPoint coverOrigin(uint64_t align, CGSize scaled, CGSize target)
{
    // Y grows upwards: 0 lines up the bottom edges, target minus scaled the top edges. An overhang
    // makes offsets negative: 200 x 100 on 100 x 100 gives centreX -50 and right -100.
    const double centreX = (target.width - scaled.width) * 0.5,
                 centreY = (target.height - scaled.height) * 0.5;
    const double right = target.width - scaled.width, top = target.height - scaled.height;
    switch (align) {
    case 0:
        return { centreX, centreY };
    case 1:
        return { centreX, top };
    case 2:
        return { 0, top };
    case 3:
        return { right, top };
    case 4:
        return { 0, centreY };
    case 5:
        return { centreX, 0 };
    case 7:
        return { right, 0 };
    case 8:
        return { right, centreY };
    default:
        return { 0, 0 };
    }
}

ImageRef scaledImageToFitSize(const Image &image, CGSize size, uint64_t interpolation, bool box)
{
    const CGSize scaled = scaledSizeToFitSize(image, size);
    ImageRef canvas = Image::initWithSize(toQSizeF(size));
    const QSizeF source = image.size();
    const QRectF destination((size.width - scaled.width) * 0.5, (size.height - scaled.height) * 0.5,
                             scaled.width, scaled.height);
    // The canvas is copied, not moved, into finish: argument evaluation order is unspecified, and
    // a move could empty it before *canvas is read.
    return finish(canvas, drawIntoImage(*canvas, [&](GraphicsContext &context) {
                      // White goes under the picture and shows through its transparent parts; the
                      // frame is stroked last so that the picture cannot cover it.
                      if (box) {
                          context.setColor(opaqueWhite);
                          context.fillRect(destination);
                          context.setColor(Color::black());
                      }
                      context.setImageInterpolation(interpolationFromCode(interpolation));
                      drawImageInRect(image, destination, QRectF(QPointF(0, 0), source),
                                      CompositingOperation::SourceOver, 1.0);
                      if (box)
                          context.strokeRect(destination);
                  }));
}

ImageRef scaledImageToCoverSize(const Image &image, CGSize size, uint64_t interpolation, bool box,
                                uint64_t align)
{
    const CGSize scaled = scaledSizeToCoverSize(image, size);
    ImageRef canvas = Image::initWithSize(toQSizeF(size));
    const QSizeF source = image.size();
    const CGPoint origin = coverOrigin(align, scaled, size);
    const QRectF bounds(0, 0, size.width, size.height);
    return finish(canvas, drawIntoImage(*canvas, [&](GraphicsContext &context) {
                      // The clip must be set before drawing, because the scaled picture may reach
                      // past the canvas.
                      context.clipRect(bounds);
                      context.setImageInterpolation(interpolationFromCode(interpolation));
                      drawImageInRect(image, QRectF(origin.x, origin.y, scaled.width, scaled.height),
                                      QRectF(QPointF(0, 0), source), CompositingOperation::SourceOver, 1.0);
                      if (box) {
                          context.setColor(Color::black());
                          context.strokeRect(bounds);
                      }
                  }));
}

} // namespace lustrava::NSImageExtensions

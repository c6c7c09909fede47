#include "PictureOutline.h"

#include "Compositor.h"
#include "Perspective.h"
#include "StripKernel.h"

#include "platform/FilterImage.h"
#include "platform/Resample.h"

#include <cmath>

namespace lustrava {

namespace {

QPolygonF rectangle(double x, double y, double width, double height)
{
    return QPolygonF(
        { QPointF(x, y), QPointF(x + width, y), QPointF(x + width, y + height), QPointF(x, y + height) });
}

} // namespace

std::optional<PictureOutline> pictureOutline(QSize picture, const ReflectionParameters &parameters)
{
    const int w = picture.width(), h = picture.height();
    if (w < 1 || h < 1)
        return std::nullopt;
    // The strip's size as the compositor finds it: the squashed mirror's extent in whole pixels, then
    // the spread on each side.
    const QRectF squashed
        = QTransform::fromScale(1, -double(parameters.perspectiveHeight) / 100).mapRect(QRectF(0, 0, w, h));
    const std::optional<RenderTarget> strip = wholePixelTarget(squashed);
    if (!strip)
        return std::nullopt;
    const std::optional<int> spread = stripSpread(parameters.perspectiveWidth, strip->width);
    if (!spread || qint64(strip->width) + 2 * qint64(*spread) > INT_MAX)
        return std::nullopt;
    const CompositeGeometry g
        = compositeGeometry(w, h, strip->width + 2 * *spread, strip->height, parameters.offset);
    if (g.canvasHeight <= 0)
        return std::nullopt;
    const int pictureTop = g.canvasHeight - int(std::floor(g.yPicture)) - h;
    PictureOutline untilted { QSize(g.canvasWidth, g.canvasHeight), rectangle(g.xPicture, pictureTop, w, h),
                              rectangle(0, 0, g.canvasWidth, g.canvasHeight) };

    // The tilt, as the composite is tilted (an untilted composite where the tilt cannot be made).
    const TiltCorners k = tiltCorners(parameters.imagePerspective, g.canvasWidth, g.canvasHeight);
    const auto placement = FilterImage::perspectivePlacement(
        QRectF(0, 0, g.canvasWidth, g.canvasHeight), k.topLeft, k.topRight, k.bottomLeft, k.bottomRight);
    const std::optional<Homography> forward = placement ? placement->planeToPicture.inverted() : std::nullopt;
    const std::optional<RenderTarget> target = placement ? wholePixelTarget(placement->extent) : std::nullopt;
    if (!forward || !target)
        return untilted;
    // Canvas pixels (y down) to the plane (y up), through the tilt, to the tilted composite's pixels.
    const auto carry = [&](const QPolygonF &outline) {
        QPolygonF carried;
        for (const QPointF &point : outline) {
            const QPointF plane = forward->map(QPointF(point.x(), g.canvasHeight - point.y()));
            carried << QPointF(plane.x() - target->x0, target->y0 + target->height - plane.y());
        }
        return carried;
    };
    return PictureOutline { QSize(target->width, target->height), carry(untilted.picture),
                            carry(untilted.canvas) };
}

} // namespace lustrava

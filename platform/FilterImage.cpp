/*
 * Builds up a picture's geometry and colour operations without touching pixels, then resamples
 * once in render. Each transform returns a new FilterImage whose mapping still leads from the
 * current plane back to the source bitmap, with the extent tracked beside it. A step that cannot
 * be done gives a null picture, and later transforms pass that null on, so a chain needs checking
 * only at its end. Pixel operations are queued apart from the mapping and run after resampling.
 */
#include "FilterImage.h"

#include "Parallel.h"

#include <algorithm>
#include <cmath>

namespace lustrava {

FilterImage FilterImage::imageWithCGImage(const Bitmap &bitmap)
{
    FilterImage image;
    if (bitmap.isNull())
        return image;
    image.m_source = bitmap;
    image.m_extent = QRectF(0, 0, bitmap.width(), bitmap.height());
    return image;
}

FilterImage FilterImage::transformed(const Homography &forward) const
{
    if (isNull())
        return {};
    const auto inverse = forward.inverted();
    if (!inverse)
        return {};
    const QRectF box = forward.mapBoundingBox(m_extent);
    if (!box.isValid() && !(box.width() >= 0 && box.height() >= 0))
        return {};
    FilterImage image = *this;
    // Rendering asks which source point an output point reads, so the inverse goes first and the
    // old mapping follows. After a move by (10, 0), x = 15 in the new plane becomes 5 in the old
    // one.
    image.m_planeToSource = m_planeToSource.after(*inverse);
    image.m_extent = box;
    return image;
}

FilterImage FilterImage::affineTransform(const QTransform &transform) const
{
    return transformed(Homography::fromAffine(transform));
}

std::optional<FilterImage::Placement> FilterImage::perspectivePlacement(const QRectF &extent, QPointF topLeft,
                                                                        QPointF topRight, QPointF bottomLeft,
                                                                        QPointF bottomRight)
{
    const auto mapping = Homography::rectToQuad(extent, topLeft, topRight, bottomLeft, bottomRight);
    if (!mapping)
        return std::nullopt;
    const auto inverse = mapping->inverted();
    if (!inverse)
        return std::nullopt;
    // The extent from the points themselves: mapping the rectangle's corners through the matrix can
    // land an ulp short (49 x (1 / 49) < 1), and a width of 48.99999999999999 renders 48 pixels.
    const auto whole = [](double v) {
        // The tolerance is 1e-9 up to magnitude 1 and grows with the value: near 1000 it is 1e-6,
        // so 999.9999995 becomes 1000 while 48.5 stays. Sides are snapped before they are
        // subtracted, so whole sides give a whole width.
        const double r = std::round(v);
        return std::abs(v - r) <= 1e-9 * std::max(1.0, std::abs(r)) ? r : v;
    };
    const double x0 = whole(std::min({ topLeft.x(), topRight.x(), bottomLeft.x(), bottomRight.x() }));
    const double x1 = whole(std::max({ topLeft.x(), topRight.x(), bottomLeft.x(), bottomRight.x() }));
    const double y0 = whole(std::min({ topLeft.y(), topRight.y(), bottomLeft.y(), bottomRight.y() }));
    const double y1 = whole(std::max({ topLeft.y(), topRight.y(), bottomLeft.y(), bottomRight.y() }));
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return std::nullopt;
    return Placement { *inverse, QRectF(x0, y0, x1 - x0, y1 - y0) };
}

FilterImage FilterImage::perspectiveTransform(QPointF topLeft, QPointF topRight, QPointF bottomLeft,
                                              QPointF bottomRight) const
{
    if (isNull())
        return {};
    const auto placement = perspectivePlacement(m_extent, topLeft, topRight, bottomLeft, bottomRight);
    if (!placement)
        return {};
    FilterImage image = *this;
    image.m_planeToSource = m_planeToSource.after(placement->planeToPicture);
    image.m_extent = placement->extent;
    return image;
}

FilterImage FilterImage::withPixelOp(std::shared_ptr<const PixelOp> op) const
{
    FilterImage image = *this;
    // A null picture or null op returns the copy unchanged, so render can call each queued op
    // without a check.
    if (!isNull() && op)
        image.m_ops.push_back(std::move(op));
    return image;
}

std::optional<RowSource> FilterImage::rowSource(const RenderTarget &target) const
{
    // RowSource is given only the bitmap, mapping and target, so rows read through it would lack
    // the queued ops.
    if (isNull() || !m_ops.empty())
        return std::nullopt;
    return RowSource::make(m_source, m_planeToSource, target);
}

Bitmap FilterImage::render(const RenderTarget &target) const
{
    if (isNull() || target.width <= 0 || target.height <= 0)
        return {};
    // The test compares exactly with zero, which works because inverted() keeps affine inverses
    // exactly affine. A scale followed by a move resamples each axis; a 30 degree rotation has
    // m[1] != 0 and is warped.
    Bitmap out = m_planeToSource.isAxisAligned() ? resampleAxisAligned(m_source, m_planeToSource, target)
                                                 : warpProjective(m_source, m_planeToSource, target);
    if (out.isNull() || m_ops.empty())
        return out;
    QImage pixels = out.image();
    uchar *bits = pixels.bits(); // detaches from a shared source before the ops write
    // Read after bits(), since a detached copy may have another stride.
    const qsizetype stride = pixels.bytesPerLine();
    const int width = pixels.width();
    // Each row goes through the ops in the order they were added. The ranges share the same op
    // objects, so apply must bear being called for several rows at once.
    parallelRows(pixels.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (const auto &op : m_ops)
                op->apply(bits + y * stride, width);
    });
    return Bitmap(std::move(pixels));
}

} // namespace lustrava

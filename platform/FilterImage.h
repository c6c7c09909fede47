#pragma once

#include "Bitmap.h"
#include "Homography.h"
#include "Resample.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

namespace lustrava {

// A per-pixel colour operation applied after resampling, on premultiplied RGBA8888 pixels.
class PixelOp
{
public:
    virtual ~PixelOp() = default;
    virtual void apply(uchar *pixels, int count) const = 0;
};

// The filter framework's lazily computed picture: a source bitmap seen through one projective mapping,
// over an extent that may lie anywhere in the plane (y up). Transforms compose into the one mapping,
// so a chain of them is resampled once, when the picture is rendered. A default-constructed one is none.
class FilterImage
{
public:
    FilterImage() = default;
    // The bitmap with extent (0, 0, width, height).
    static FilterImage imageWithCGImage(const Bitmap &bitmap);

    bool isNull() const { return m_source.isNull(); }
    explicit operator bool() const { return !isNull(); }
    QRectF extent() const { return m_extent; }

    // The picture moved by forward (source plane to new plane); the extent becomes the bounding box.
    FilterImage transformed(const Homography &forward) const;
    // "CIAffineTransform": the picture moved by an affine transform.
    FilterImage affineTransform(const QTransform &transform) const;
    // "CIPerspectiveTransform": the extent's corners carried onto the four points (none when they make
    // no projective mapping); the extent becomes their bounding box.
    FilterImage perspectiveTransform(QPointF topLeft, QPointF topRight, QPointF bottomLeft,
                                     QPointF bottomRight) const;
    // Where perspectiveTransform puts a picture of this extent: the mapping from the new plane to the
    // picture's and the new extent. None when the points make no projective mapping.
    struct Placement
    {
        Homography planeToPicture;
        QRectF extent;
    };
    static std::optional<Placement> perspectivePlacement(const QRectF &extent, QPointF topLeft,
                                                         QPointF topRight, QPointF bottomLeft,
                                                         QPointF bottomRight);
    FilterImage withPixelOp(std::shared_ptr<const PixelOp> op) const;

    // Renders the part of the plane that target covers.
    Bitmap render(const RenderTarget &target) const;

    // Rendering target row by row, when that needs no horizontal resampling (see RowSource).
    std::optional<RowSource> rowSource(const RenderTarget &target) const;

    const Bitmap &source() const { return m_source; }
    const Homography &planeToSource() const { return m_planeToSource; }

private:
    Bitmap m_source;
    Homography m_planeToSource;
    QRectF m_extent;
    std::vector<std::shared_ptr<const PixelOp>> m_ops;
};

} // namespace lustrava

#include "Perspective.h"

#include "Compositor.h"

#include "platform/Filter.h"

#include <cmath>

namespace lustrava {

TiltCorners tiltCorners(double imagePerspective, double width, double height)
{
    const float q = float(imagePerspective) / 100.0f;
    const float s = float(std::sin(double(q) * 6.283185307179586));
    const float W = float(width), H = float(height);
    const float fifth = 0.2f;
    const float dx = std::abs(fifth * W * (-s));
    const float dy = (-s) * (fifth * H);
    return { QPointF(double(dx), double(H + dy)), QPointF(double(W - dx), double(H - dy)),
             QPointF(double(dx), double((fifth * H) * s)), QPointF(double(W - dx), double(dy)) };
}

Bitmap perspectiveImage(const Bitmap &bitmap, double imagePerspective, KernelMode mode)
{
    const FilterImage image = FilterImage::imageWithCGImage(bitmap);
    if (image.isNull())
        return {};
    const QRectF extent = image.extent();
    auto filter = Filter::filterWithName(QStringLiteral("CIPerspectiveTransform"));
    if (!filter)
        return {};
    const TiltCorners corners = tiltCorners(imagePerspective, extent.width(), extent.height());
    filter->setDefaults();
    filter->setValue(QStringLiteral("inputImage"), image);
    filter->setValue(QStringLiteral("inputTopLeft"), corners.topLeft);
    filter->setValue(QStringLiteral("inputTopRight"), corners.topRight);
    filter->setValue(QStringLiteral("inputBottomLeft"), corners.bottomLeft);
    filter->setValue(QStringLiteral("inputBottomRight"), corners.bottomRight);
    const FilterImage output = filter->valueForKey(QStringLiteral("outputImage"));
    if (output.isNull())
        return {};
    return CreateRenderedImage(output, mode);
}

} // namespace lustrava

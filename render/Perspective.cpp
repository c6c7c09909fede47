/*
 * Tilts a bitmap by moving its corners along a sine of the tilt value and rendering the
 * perspective transform; a null image at either stage gives an empty bitmap.
 */
#include "Perspective.h"

#include "Compositor.h"

#include <cmath>

namespace lustrava {

TiltCorners tiltCorners(double imagePerspective, double width, double height)
{
    const float q = float(imagePerspective) / 100.0f;
    const float s = float(std::sin(double(q) * 6.283185307179586));
    const float W = float(width), H = float(height);
    const float fifth = 0.2f;
    // At 25, s is 1: dx is 0.2 W and dy is -0.2 H, so the left edge shrinks to 0.6 H and the right
    // grows to 1.4 H. The absolute value narrows the picture for either sign.
    const float dx = std::abs(fifth * W * (-s));
    const float dy = (-s) * (fifth * H);
    return { QPointF(double(dx), double(H + dy)), QPointF(double(W - dx), double(H - dy)),
             QPointF(double(dx), double((fifth * H) * s)), QPointF(double(W - dx), double(dy)) };
}

Bitmap perspectiveImage(const Bitmap &bitmap, double imagePerspective)
{
    const FilterImage image = FilterImage::imageWithCGImage(bitmap);
    if (image.isNull())
        return {};
    const QRectF extent = image.extent();
    const TiltCorners corners = tiltCorners(imagePerspective, extent.width(), extent.height());
    const FilterImage output = image.perspectiveTransform(corners.topLeft, corners.topRight,
                                                          corners.bottomLeft, corners.bottomRight);
    if (output.isNull())
        return {};
    return CreateRenderedImage(output);
}

} // namespace lustrava

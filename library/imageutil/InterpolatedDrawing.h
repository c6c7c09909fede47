#pragma once

#include "platform/GraphicsContext.h"
#include "platform/Image.h"

#include <QRectF>

namespace lustrava {

// Draws the source rectangle of the image (empty: all of it) into dst of the current context, resampled
// as the context's image interpolation asks:
//   None           nearest neighbour: each destination pixel takes the source pixel under its centre;
//   Low            bilinear between the four source pixels around the centre;
//   Medium         the source first averaged over blocks of whole pixels as large as the shrink allows
//                  (a box), then bilinear: smoother than Low when shrinking, the same when enlarging;
//   High, Default  the drawing system's own: a box over each destination pixel's exact footprint when
//                  shrinking, linear when enlarging.
// Codes the drawing context does not know draw as Default. With None, Low and Medium a destination
// pixel is covered when its centre falls inside dst; the source's edge pixels extend to its border.
void drawImageInRect(const Image &image, const QRectF &dst, const QRectF &src = {},
                     CompositingOperation op = CompositingOperation::SourceOver, double fraction = 1.0);

} // namespace lustrava

#pragma once

#include "platform/Bitmap.h"
#include "platform/Image.h"

#include <QRectF>
#include <QSizeF>

namespace lustrava {

// The picture's pixels as a bitmap, through its lossless TIFF form; none when it has none. A picture
// that already holds a result-layout bitmap gives those very pixels without the round trip.
Bitmap getCGImageRef(const Image &image);
// The same, always through the TIFF encoding (the reference the shortcut is tested against).
Bitmap getCGImageRefThroughTIFF(const Image &image);

// A new platform image over the bitmap; its size in points is the bitmap's pixel size.
ImageRef CreateImageWithBitmap(const Bitmap &bitmap);

// The picture size fitted into the rectangle, never enlarged.
QSizeF FitSizeInRect(QSizeF size, const QRectF &rect);

// A new image of exactly the target size with the picture drawn into it, centred, proportions kept.
ImageRef imageByScalingProportionallyToSize(const Image &image, QSizeF target);

} // namespace lustrava

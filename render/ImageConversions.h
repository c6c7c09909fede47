#pragma once

#include "platform/Bitmap.h"
#include "platform/Homography.h"
#include "platform/Image.h"
#include "platform/PictureRows.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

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

// The same for the picture the rows make, without it ever being whole: the bytes
// imageByScalingProportionallyToSize gives for an image of those rows.
ImageRef rowsByScalingProportionallyToSize(const PictureRows &rows, QSizeF target);

// Where a picture of a given size is drawn when fitted to a target: the target's whole-pixel grid and
// the drawing's edges on it (y up); none when nothing would be drawn.
struct ProportionalFit
{
    QSize pixels;
    double left = 0, right = 0, bottom = 0, top = 0;
    // The pixels the drawing covers, rounded up: what the picture is asked for.
    QSize drawnPixels() const;
    // The mapping of a source of that many pixels onto the drawing.
    Homography placement(QSize source) const;
};
std::optional<ProportionalFit> proportionalFit(QSizeF size, QSizeF target);

} // namespace lustrava

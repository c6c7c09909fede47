#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QSize>

namespace lustrava {

// True when the bytes begin with the PNG signature.
bool isPng(const QByteArray &head);

// The pixel size in the IHDR chunk; invalid when it cannot be read.
QSize pngSize(const QByteArray &head);

// Reads a PNG file through libpng: every bit depth and colour type, interlaced or not, tRNS as
// alpha, 16 bits rounded to 8. Text, EXIF and unknown chunks are skipped unread; an embedded
// profile (iCCP, at most 8 MB), sRGB or gAMA becomes the colour space and is converted to sRGB.
// Image data that ends before the last row is refused. Result format: RGBA8888_Premultiplied.
DecodedPicture readPng(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava

#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>

namespace lustrava {

// True when the bytes begin like a TIFF or BigTIFF file, in either byte order.
bool isTiff(const QByteArray &head);

// The upright pixel size of the first picture (its orientation applied); invalid when the headers
// cannot be read. The device is read from its start.
QSize tiffSize(QIODevice &device);

// Reads the first picture of a TIFF file through libtiff: strips or tiles, chunky or planar,
// grey, palette, RGB, CMYK, YCbCr, Lab, of 1 to 16 bits, and grey, RGB and CMYK of 32-bit integer
// or 16-, 32- and 64-bit floating-point samples. The orientation tag is applied.
// Deep samples map to 8 bits linearly: unsigned integers from 0 to their largest value, signed
// ones from 0 to their largest value (negatives are black), floating point from the file's
// SMinSampleValue to SMaxSampleValue, or 0.0 to 1.0 without them (outside it clamped, NaN 0).
// A file whose strips or tiles lie past its end, or are too small to inflate to what they must
// hold, is refused before decoding; so is one whose directory, or a table it points to, lies past
// its end. Result format: RGBA8888_Premultiplied.
DecodedPicture readTiff(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava

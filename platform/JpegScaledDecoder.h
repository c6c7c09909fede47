#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QSize>

namespace lustrava {

// JPEG reading through libjpeg-turbo, for two things Qt's handler does not give: decoding straight
// to a reduced size with the DCT's own scaling (no resampling after it), and refusing a file whose
// data ends early or is damaged instead of filling the rest with grey.
namespace JpegScaledDecoder {

// True when the bytes begin like a JPEG file.
bool isJpeg(const QByteArray &head);

// What the headers before the picture data say; invalid size when they cannot be read yet.
struct Header
{
    QSize storedSize; // as the pixels are stored
    int orientation = 1; // EXIF orientation, 1 to 8
    // Whether the orientation turns the picture by a quarter, swapping width and height.
    bool swapsAxes() const { return orientation >= 5 && orientation <= 8; }
    QSize uprightSize() const { return swapsAxes() ? storedSize.transposed() : storedSize; }
};

// Walks the markers up to the frame header. needMore is set when the bytes end before it.
Header readHeader(const QByteArray &data, bool *needMore = nullptr);

// The EXIF orientation in an APP1 segment's contents ("Exif\0\0" and a TIFF structure); 1 when it
// holds none or a value out of range.
int exifOrientation(const uchar *data, qsizetype size);

// Decodes upright (the EXIF orientation applied), with an embedded ICC profile as the colour space.
// With a bound, the smallest DCT scale from 1/8 to 8/8 whose upright result still covers it.
// Pictures over maxPixels are refused from their header. Result formats: Grayscale8,
// RGBA8888_Premultiplied (opaque) for colour, or RGB32 for CMYK data.
DecodedPicture decode(const QByteArray &data, qint64 maxPixels, QSize atLeast = {});

} // namespace JpegScaledDecoder

} // namespace lustrava

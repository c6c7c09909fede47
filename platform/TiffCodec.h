#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace lustrava::TiffCodec {

enum class Compression { None, LZW, Deflate, PackBits };

// Encodes the picture as a baseline RGBA TIFF with associated (premultiplied) alpha, so a
// premultiplied bitmap survives the round trip exactly.
Result<QByteArray> encode(const QImage &image, Compression compression);

// What the first directory of TIFF data says about its picture, in TIFF's own codes.
struct Header
{
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    bool hasAlpha = false;
    int photometric = 0;
    int compression = 0;
    int orientation = 1;
};
// The reason instead when the data is not readable TIFF.
Result<Header> readHeader(const QByteArray &data);

} // namespace lustrava::TiffCodec

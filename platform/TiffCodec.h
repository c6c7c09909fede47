#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lustrava::TiffCodec {

enum class Compression { None, LZW, Deflate, PackBits };

// Encodes the picture as a baseline RGBA TIFF with associated (premultiplied) alpha, so a
// premultiplied bitmap survives the round trip exactly. Empty on failure, with the reason in error.
QByteArray encode(const QImage &image, Compression compression, QString *error = nullptr);

} // namespace lustrava::TiffCodec

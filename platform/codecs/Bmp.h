#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QSize>

namespace lustrava {

// True when the bytes begin like a Windows or OS/2 bitmap file.
bool isBmp(const QByteArray &head);

// The pixel size the header claims; invalid when the header cannot be read.
QSize bmpSize(const QByteArray &head);

// Reads a BMP file of 1, 2, 4, 8, 16, 24 or 32 bits a pixel, uncompressed, run-length (RLE8, RLE4)
// or with bit fields of any width up to 16 bits a channel. Run-length data may end early, move past
// pixels or stop without its end-of-bitmap code: the pixels it does not set are transparent. An
// uncompressed file must hold every row. Result format: RGBA8888_Premultiplied.
DecodedPicture readBmp(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava

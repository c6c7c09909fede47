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
// or with bit fields of any width up to 16 bits a channel. Run-length data may move past pixels,
// stop early with its end-of-bitmap code, or stop without that code once it has reached the last
// row: the pixels it does not set are transparent. Run-length data that runs out before its last
// row or inside a code is refused, and so is an uncompressed file that lacks any of its rows.
// Result format: RGBA8888_Premultiplied.
DecodedPicture readBmp(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava

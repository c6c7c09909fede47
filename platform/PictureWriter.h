#pragma once

#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QVariantMap>

namespace lustrava {

// Encodes and writes pictures. The file is written beside its target and renamed into place, so a
// failed write leaves an existing file exactly as it was.
namespace PictureWriter {

// The format a file name's extension asks for ("png", "jpeg", "tiff", "bmp", ...), or empty.
QString formatForFileName(const QString &fileName);

// Encodes into bytes. options: "quality" (0..1), "compression" ("none", "lzw", "deflate", "packbits"),
// "lossless" (bool), "flatten" (the colour transparent parts become in JPEG and BMP, "#rrggbb" or a
// colour name; white when absent or not a colour).
Result<QByteArray> encode(const QImage &image, const QString &format, const QVariantMap &options);

Status writeFile(const QImage &image, const QString &path, const QString &format, const QVariantMap &options);

// The same from rows made on demand: a PNG is written band by band as the rows are made, so the
// whole picture never exists; the other formats are made whole first.
Result<QByteArray> encode(const PictureRows &rows, const QString &format, const QVariantMap &options);
Status writeFile(const PictureRows &rows, const QString &path, const QString &format,
                 const QVariantMap &options);
// Writes the encoded picture to an open device (standard output) in the same way, without the safety
// of a file renamed into place.
Status write(const PictureRows &rows, QIODevice &device, const QString &format, const QVariantMap &options);
// Writes bytes to a file the same safe way.
Status writeBytes(const QByteArray &bytes, const QString &path);

} // namespace PictureWriter

} // namespace lustrava

#pragma once

#include "platform/Result.h"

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
// "lossless" (bool).
Result<QByteArray> encode(const QImage &image, const QString &format, const QVariantMap &options);

Status writeFile(const QImage &image, const QString &path, const QString &format, const QVariantMap &options);
// Writes bytes to a file the same safe way.
Status writeBytes(const QByteArray &bytes, const QString &path);

} // namespace PictureWriter

} // namespace lustrava

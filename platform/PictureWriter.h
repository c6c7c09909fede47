#pragma once

#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <array>
#include <climits>

namespace lustrava {

// Encodes and writes pictures. The file is written beside its target and renamed into place, so a
// failed write leaves an existing file exactly as it was.
namespace PictureWriter {

// The format a file name's extension asks for ("png", "jpeg", "tiff", "bmp", ...), or empty.
QString formatForFileName(const QString &fileName);

// The largest picture each format holds, by its file layout or the library that encodes it.
struct FormatLimit
{
    const char *format; // the writer's name
    const char *name; // the user's
    int maxWidth;
    int maxHeight;
    // The most bytes of pixel rows the file can say it holds (each row stored in bitsPerPixel, padded to
    // four bytes), or 0 when only the sizes bind.
    qint64 maxPixelBytes = 0;
    int bitsPerPixel = 0;
};
inline constexpr std::array<FormatLimit, 6> formatLimits { {
    // 31-bit sizes in the header.
    { "png", "PNG", INT_MAX, INT_MAX },
    // The format has 16 bits for each size; libjpeg(-turbo) refuses more than JPEG_MAX_DIMENSION, 65500.
    { "jpeg", "JPEG", 65500, 65500 },
    // 32-bit sizes; the composite's own bound keeps the 32-bit offsets within the file.
    { "tiff", "TIFF", INT_MAX, INT_MAX },
    // Signed 32-bit sizes, and the whole file's size in a signed 32-bit field after a 54-byte header:
    // the picture is written without alpha, three bytes a pixel.
    { "bmp", "BMP", INT_MAX, INT_MAX, qint64(INT_MAX) - 54, 24 },
    // libwebp's WEBP_MAX_DIMENSION: 14-bit sizes in the bitstream.
    { "webp", "WebP", 16383, 16383 },
    // 32-bit sizes in the codestream; OpenJPEG takes a picture within them as one tile.
    { "jp2", "JPEG 2000", INT_MAX, INT_MAX },
} };

// Refuses a picture of this size that the format cannot hold, before any of it is made, saying both
// sizes: "The composite is 50 × 18000 pixels; WebP holds at most 16383 × 16383." Unknown formats pass.
Status checkFormatLimit(QSize size, const QString &format);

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

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

namespace lustrava::PngEncoder {

// Deflate effort, as zlib counts it: 1 is fastest, 9 smallest.
constexpr int defaultLevel = 1;

// Encodes the picture as an 8-bit RGBA PNG with straight alpha. Premultiplied pixels are
// unpremultiplied with exact rounding, so premultiplying the file's pixels again gives the same
// bytes. Row bands are filtered and deflated on all cores; the band boundaries depend only on the
// picture's width, so the file is the same for any number of threads. Empty with the reason in
// error on failure.
QByteArray encode(const QImage &image, QString *error = nullptr, int level = defaultLevel);
// The same, written to the device band by band without the whole file in memory; false with the
// reason on failure.
bool write(const QImage &image, QIODevice &device, QString *error = nullptr, int level = defaultLevel);

} // namespace lustrava::PngEncoder

#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace lustrava::PngEncoder {

// Encodes the picture as an 8-bit RGBA PNG with straight alpha. Premultiplied pixels are
// unpremultiplied with exact rounding, so premultiplying the file's pixels again gives the same
// bytes. Row bands are filtered and deflated on all cores; the band boundaries depend only on the
// picture's width, so the file is the same for any number of threads.
Result<QByteArray> encode(const QImage &image);
// The same, written to the device chunk by chunk, without one more copy of the whole file in memory.
Status write(const QImage &image, QIODevice &device);

} // namespace lustrava::PngEncoder

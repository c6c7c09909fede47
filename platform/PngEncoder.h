#pragma once

#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace lustrava::PngEncoder {

// Writes the rows as an 8-bit RGBA PNG with straight alpha, band by band as they are made: each band
// of rows is made, unpremultiplied with exact rounding (premultiplying the file's pixels again gives
// the same bytes), filtered and deflated on the pool's threads, and its chunk goes to the device as
// soon as every band before it has. Only a few bands per thread are ever in memory: a row larger
// than a band is made in pieces of a band, from the rows' spans. The band boundaries depend only on
// the picture's width, so the file is the same for any number of threads.
Status write(const PictureRows &rows, QIODevice &device);
// The same file in memory.
Result<QByteArray> encode(const PictureRows &rows);

// The same for a picture that is already whole; straight pixels are written as they are.
Result<QByteArray> encode(const QImage &image);
Status write(const QImage &image, QIODevice &device);

} // namespace lustrava::PngEncoder

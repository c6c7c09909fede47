#pragma once

#include "platform/Result.h"
#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QSize>

namespace lustrava {

// True for a JP2 file (its signature box) or a raw JPEG 2000 codestream (SOC then SIZ marker).
bool isJpeg2000(const QByteArray &head);

// Decodes a JP2 file or raw codestream of 1 (gray), 2 (gray, alpha), 3 (RGB or sYCC) or 4 (RGBA,
// or CMYK) components of up to 16 bits, scaled to 8 bits; sub-sampled components are stretched
// to the full size. reduceLevel halves the size that many times at decoding, for quick previews;
// it is capped at what the codestream allows. An ICC profile in the file becomes the colour space.
// Result formats: Grayscale8, RGB888, RGBA8888 or, for premultiplied opacity, its premultiplied form.
DecodedPicture readJpeg2000(const QByteArray &data, qint64 maxPixels, int reduceLevel = 0);

// The full size from the headers alone; invalid when they cannot be read.
QSize jpeg2000Size(const QByteArray &data);

// Writes a JP2 file of 8-bit components: gray, RGB, or RGBA when the image has alpha (straight).
// Lossless uses the reversible 5/3 wavelet. Otherwise the 9/7 wavelet with a compression ratio
// of 2^(10 · (1 − quality)): quality 1 keeps every coding pass, 0.9 gives 2:1, 0.8 gives 4:1,
// 0.5 gives 32:1 and 0 gives 1024:1. Pictures in another colour space are converted to sRGB.
Result<QByteArray> writeJpeg2000(const QImage &image, double quality, bool lossless);

} // namespace lustrava

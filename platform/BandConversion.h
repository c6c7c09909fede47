#pragma once

#include <QColorSpace>
#include <QImage>

// Whole-picture conversions a band of rows at a time, on parallelRows.
//
// Qt 6.4 splits a large image's format or colour conversion over its global thread pool and waits for
// every part; a part handed to a thread that could not start (a process limit, an address space too
// small for another stack) is never done, and the caller waits for ever. Here each piece Qt converts
// is at most one row or 32 KiB, which Qt does on the calling thread, and parallelRows does every band
// whether or not a worker starts. Conversions are per pixel, so the bytes are those of Qt's conversion
// of the whole picture, on every machine and for any thread count.
namespace lustrava::BandConversion {

// What source.convertToFormat(format) gives: the same pixels, colour table aside (format is never an
// indexed one), resolution, offset, texts and colour space. A null image when source is null or the
// memory cannot be had.
QImage converted(const QImage &source, QImage::Format format);

// What image.convertToColorSpace(space) and then convertTo(format) give, in place when the bytes per
// pixel stay (the picture is not copied: a copy would double the peak), into a new image otherwise.
// space invalid: the format alone. Null when the memory cannot be had.
void convert(QImage &image, const QColorSpace &space, QImage::Format format);

// A premultiplied RGBA8888 picture laid over an opaque colour (its alpha ignored), as RGB32: what
// painting it with QPainter's default source-over onto an RGB32 image filled with the colour gives,
// per channel source + round(colour × (255 − alpha) / 255). Any other source format is first
// converted to premultiplied RGBA8888. Null when the memory cannot be had.
QImage flattened(const QImage &source, QRgb colour);

// The picture turned upright as an Exif or TIFF orientation (1 to 8) says: 2 mirrors it left to right,
// 3 turns it half round, 4 flips it top to bottom, 5 transposes it, 6 turns it a quarter clockwise, 7
// transposes it across the other diagonal, 8 turns it a quarter anticlockwise. Other values leave it as
// it is. The pixels are moved, never blended, for pictures of whole bytes per pixel; others (one bit per
// pixel) go through Qt's transformations. Null when the memory cannot be had.
QImage upright(const QImage &image, int orientation);

} // namespace lustrava::BandConversion

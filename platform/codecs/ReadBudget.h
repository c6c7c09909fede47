#pragma once

#include <QImage>
#include <QString>

namespace lustrava {

// What decoding one picture may hold at its peak: the result bitmap (four bytes a pixel) and what
// the decoder keeps beside it. Each reader estimates its peak from the header, before any pixel is
// decoded, and refuses a picture over the budget.
constexpr qint64 decodeBudgetBytes = qint64(1536) << 20;

// Rows, strips, tiles and ancillary data that a reader holds beside the result; a file whose one
// strip or tile would decode to more is refused.
constexpr qint64 decodeWorkingBytes = qint64(256) << 20;

// Profiles, EXIF blocks and text chunks larger than this are skipped, never inflated.
constexpr qint64 ancillaryLimitBytes = qint64(8) << 20;

// Empty when a decode of width × height that holds bytesPerPixel per pixel besides a fixed
// working amount fits the budget; otherwise the reason to refuse it.
QString decodeBudgetError(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 workingBytes = 0);

// A zeroed (transparent) picture in the result layout whose pages the system supplies when first
// written; null when the memory is not there.
QImage allocateClearedPicture(int width, int height);

// Premultiplies straight RGBA8888 in place and marks the picture as the result layout.
void premultiplyInPlace(QImage &image);

} // namespace lustrava

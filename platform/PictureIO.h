#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lustrava {

// The one reading interface for pictures: every road reads files and data through it. It reads
// JPEG, JPEG 2000, BMP, PNG, TIFF, Photoshop and WebP files, by their content; anything else is
// refused. Pictures come out in the result layout (RGBA8888, premultiplied, sRGB, upright).
namespace PictureIO {

// Pictures with more pixels than this are refused before they are decoded.
constexpr qint64 maxPicturePixels = 250'000'000;

// Reads a picture, or says why not in a sentence for the user. With a bound, the picture may be
// decoded at a reduced size no smaller than the bound (the caller scales it further); without one
// it is decoded at full size. maxPixels lowers the pixel bound (the fuzzers use that).
Result<QImage> readFile(const QString &path, QSize atLeast = {});
Result<QImage> readData(const QByteArray &data, QSize atLeast = {}, qint64 maxPixels = maxPicturePixels);

// The picture's upright pixel size from its header.
Result<QSize> probeSize(const QString &path);

// Brings a decoded picture to the result layout: sRGB, RGBA8888 premultiplied.
QImage toResultLayout(QImage image);

} // namespace PictureIO

} // namespace lustrava

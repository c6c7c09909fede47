#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lustrava {

// The one reading interface for pictures: every road reads files and data through it.
namespace PictureIO {

// Pictures with more pixels than this are refused before they are decoded.
constexpr qint64 maxPicturePixels = 250'000'000;

struct ReadResult
{
    QImage image; // in the result layout (RGBA8888, premultiplied, sRGB, upright); null on failure
    QString error; // why nothing was read, for the user
    bool ok() const { return !image.isNull(); }
};

// Reads a picture. With a bound, the picture may be decoded at a reduced size no smaller than the
// bound (the caller scales it further); without one it is decoded at full size.
ReadResult readFile(const QString &path, QSize atLeast = {});
ReadResult readData(const QByteArray &data, QSize atLeast = {});

// The picture's upright pixel size from its header, or an invalid size with the reason.
QSize probeSize(const QString &path, QString *error = nullptr);

// Brings a decoded picture to the result layout: sRGB, RGBA8888 premultiplied.
QImage toResultLayout(QImage image);

} // namespace PictureIO

} // namespace lustrava

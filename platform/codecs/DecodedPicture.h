#pragma once

#include <QImage>
#include <QString>

namespace lustrava {

// The outcome of decoding: a picture, or a short English reason why there is none.
struct DecodedPicture
{
    QImage image;
    QString error;

    bool ok() const { return error.isEmpty() && !image.isNull(); }
};

// Empty when a picture of width × height fits under maxPixels; otherwise the reason to refuse it.
// Readers call this before allocating anything of the picture's size.
QString pixelBoundError(qint64 width, qint64 height, qint64 maxPixels);

// The reason given when a picture that passed the bound still cannot be allocated.
QString outOfMemoryError(qint64 width, qint64 height);

} // namespace lustrava

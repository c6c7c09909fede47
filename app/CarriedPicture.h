#pragma once

#include "platform/PictureIO.h"
#include "platform/Result.h"

#include <QImage>

class QMimeData;

namespace lustrava {

// The picture that clipboard or drag data carries, read by the one picture reader with its formats,
// bounds and reasons; Qt's own image decoders never run on it.
//
// Every image type the data offers (image/png, image/jpeg, ... and the bytes behind
// application/x-qt-image) is read by content, the types Lustrava reads first, and the first that
// reads gives the picture. When none reads, the reason is the reader's for the first type offered.
// A decoded image alone (application/x-qt-image with no encoded bytes at all) is a picture of this
// very process, since another program's picture always comes encoded and Qt decodes it only when
// asked; it is taken as it is, within the same pixel and memory bounds as a file.
namespace CarriedPicture {

// Whether the data offers a picture at all: encoded image data or a decoded image.
bool offersPicture(const QMimeData &data);

// The picture, or why not: "no picture" (nothing offered) is told apart by offersPicture. maxPixels
// lowers the pixel bound (the text view takes smaller pictures).
Result<QImage> read(const QMimeData &data, qint64 maxPixels = PictureIO::maxPicturePixels);

} // namespace CarriedPicture

} // namespace lustrava

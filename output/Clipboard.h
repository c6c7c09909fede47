#pragma once

#include "platform/Bitmap.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

class QClipboard;

namespace lustrava {

// The clipboard's representation of a picture: TIFF, LZW-compressed (PNG is added beside it).
inline const QString clipboardTIFFType = QStringLiteral("image/tiff");
Result<QByteArray> clipboardTIFF(const Bitmap &picture);

// Empties the clipboard and puts the picture on it as LZW TIFF, with PNG encoded when a program asks
// for it. A failure leaves the clipboard as it was.
Status copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard);
// The same with the TIFF made already (clipboardTIFF of the picture, made off the window's thread).
Status putOnClipboard(const Bitmap &picture, const QByteArray &tiff, QClipboard *clipboard);

} // namespace lustrava

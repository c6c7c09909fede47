#pragma once

#include "platform/Bitmap.h"

#include <QByteArray>
#include <QString>

class QClipboard;

namespace lustrava {

// The clipboard's representation of a picture: TIFF, LZW-compressed (PNG is added beside it).
inline const QString clipboardTIFFType = QStringLiteral("image/tiff");
QByteArray clipboardTIFF(const Bitmap &picture, QString *error = nullptr);

// Empties the clipboard and puts the picture on it as LZW TIFF, with PNG encoded when a program asks
// for it. False, with the clipboard as it was, when the picture could not be encoded.
bool copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard, QString *error = nullptr);

} // namespace lustrava

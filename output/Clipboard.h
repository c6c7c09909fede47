#pragma once

#include "platform/Bitmap.h"

#include <QByteArray>
#include <QString>

class QClipboard;

namespace lustrava {

// The clipboard's one representation of a picture: TIFF, LZW-compressed.
inline const QString clipboardTIFFType = QStringLiteral("image/tiff");
QByteArray clipboardTIFF(const Bitmap &picture, QString *error = nullptr);

// Empties the clipboard and puts the picture on it as LZW TIFF, the one type it then holds. False,
// with the clipboard as it was, when the picture could not be encoded.
bool copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard, QString *error = nullptr);

} // namespace lustrava

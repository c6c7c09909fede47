#pragma once

#include <QByteArray>
#include <QString>

namespace lustrava {

// A file name is bytes. The renderer carries names as text that keeps every byte: UTF-8 is read as
// UTF-8, and each byte that is not part of valid UTF-8 stands as one of the code units U+DC80 to U+DCFF
// (which valid text never holds alone), so that the bytes come back exactly for the file system.
QString nameFromBytes(const QByteArray &bytes);
QByteArray bytesOfName(const QString &name);

// The name for a message: UTF-8 as it is, each byte that is not UTF-8 as "\xE9".
QString shownName(const QString &name);

} // namespace lustrava

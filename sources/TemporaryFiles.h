#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace lustrava {

// The user's temporary folder, without a trailing separator; empty when there is none.
QString temporaryDirectory();

// A new, empty file in the temporary folder with an unpredictable bare name and the extension
// ("html" gives "aB3dE9fG2hJ4.html"). It is created exclusively, so neither an existing file nor a link
// placed there is ever followed; nothing deletes it. Empty path with the reason on failure.
struct TemporaryFile
{
    QString path;
    QString error;
    bool ok() const { return !path.isEmpty(); }
};
TemporaryFile createTemporaryFile(const QString &extension);

// Writes the bytes straight into the file at path, replacing what it held; a link at path is refused,
// never followed. The reason on failure.
Status writeFileNoFollow(const QString &path, const QByteArray &bytes);

// Replaces the file at path with the bytes: written beside it and renamed into place, so that a failed
// write leaves what the file held. A link at path is refused. The reason on failure.
Status replaceFileNoFollow(const QString &path, const QByteArray &bytes);

} // namespace lustrava

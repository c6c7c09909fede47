#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace lustrava {

// The settings file on disk: read without ever blocking or writing, replaced whole, and set aside
// rather than destroyed when it has to be replaced while damaged.
namespace SettingsFile {

// What a settings path stands for: the final target of a symbolic link (which may not exist yet),
// else the path itself. Writing goes there, so the link stays a link.
QString resolvedPath(const QString &path);

struct Contents
{
    enum class State { Missing, Read, TooLarge, Refused };
    State state = State::Missing;
    QByteArray bytes; // when Read
    QString reason; // when Refused: why it cannot be read ("It is not a regular file.")
};

// The file's bytes, up to maxBytes. Anything but a regular file (a folder, a pipe, a device) is
// refused without being read, so a pipe nobody writes to cannot hold the reader up.
Contents read(const QString &path, qsizetype maxBytes);

// Keeps the file's present contents under the first free name of path.damaged, path.damaged.1, ...;
// earlier copies stay. The file itself stays where it is. The name used, or why nothing was kept
// (something that is not an earlier copy stands in the way, the folder cannot be written).
Result<QString> setAside(const QString &path);

// Replaces the file with bytes at once: a new file written beside it (with its permissions) and
// renamed over it, so a failure leaves the old file as it was. Makes the folder when missing.
Status replace(const QString &path, const QByteArray &bytes);

} // namespace SettingsFile

} // namespace lustrava

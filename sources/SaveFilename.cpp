#include "SaveFilename.h"

#include "platform/LocalPath.h"

namespace lustrava {

QString saveFilenameForPath(const QString &path)
{
    // Made from the name's bytes: a byte that is not UTF-8 is read as Latin-1, never lost.
    QString name = LocalPath::shownFileName(path);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return QStringLiteral("%1 Reflection").arg(name);
}

} // namespace lustrava

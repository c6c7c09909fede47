/*
 * Builds a suggested save name from a path; a dot that starts the name, as in ".bashrc", cuts
 * nothing.
 */
#include "SaveFilename.h"

#include <QFileInfo>

namespace lustrava {

QString saveFilenameForPath(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return QStringLiteral("%1 Reflection").arg(name);
}

} // namespace lustrava

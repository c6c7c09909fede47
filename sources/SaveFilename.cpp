#include "SaveFilename.h"

namespace lustrava {

QString saveFilenameForPath(const QString &path)
{
    // Splitting at '/' keeps every byte a name holds; the caller decides how a stray byte is shown.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return QStringLiteral("%1 Reflection").arg(name);
}

} // namespace lustrava

/*
 * Makes a folder path from the root down, one part at a time, and stops at the first part that
 * fails.
 */
#include "Folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lustrava {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

Status makeFolders(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList parts = absolute.split('/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        // For "/a/b" this tries "/a", then "/a/b", so each parent exists before its child.
        current += '/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (isFolder(native))
            continue;
        // The process's umask narrows this mode.
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        // Saved at once, since the stat inside isFolder may overwrite errno.
        const int code = errno;
        // Another run may have made it meanwhile.
        if (code == EEXIST && isFolder(native))
            continue;
        if (code == EEXIST || code == ENOTDIR)
            return Failure {
                QStringLiteral("Cannot make the folder %1: %2 is not a folder.").arg(path, current)
            };
        return Failure { QStringLiteral("Cannot make the folder %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(code))) };
    }
    return {};
}

} // namespace lustrava

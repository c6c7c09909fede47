/*
 * Finds which file a path or descriptor leads to, as a device and inode pair, and where a write to
 * a path would land.
 */
#include "FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace lustrava {

std::optional<FileIdentity> identityOfPath(const QString &path)
{
    struct stat info;
    // stat follows links, so a link to nothing has no identity; other failures also give none.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

std::optional<FileIdentity> identityOfRegularDescriptor(int fd)
{
    struct stat info;
    // Pipes and terminals are left out, as they are not regular files.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

QString resolvedTarget(const QString &path)
{
    QString current = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // As many links as the kernel follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        // Absolute, a relative link taken from the link's folder.
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        current = QDir::cleanPath(target);
    }
    const QFileInfo info(current);
    // Empty when the folder does not exist; the cleaned path is then returned as it stands.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? current : QDir(folder).filePath(info.fileName());
}

} // namespace lustrava

/*
 * Walks the path from its first part down, growing a prefix and making each folder that is not
 * there yet. It stops at the first part that fails, and the folders made before it stay.
 */
#include "Folders.h"

#include "platform/LocalPath.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lustrava {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info;
    // stat follows links, so a link to a folder passes as one.
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

Status makeFolders(const QString &path)
{
    const QByteArray whole = LocalPath::toNative(path);
    const QList<QByteArray> parts = whole.split('/');
    QByteArray native = whole.startsWith('/') ? QByteArray("/") : QByteArray();
    for (const QByteArray &part : parts) {
        // Leading, doubled and trailing slashes leave empty parts: "a//b/" makes a, then a/b.
        if (part.isEmpty())
            continue;
        if (!native.isEmpty() && !native.endsWith('/'))
            native += '/';
        native += part;
        const QString current = LocalPath::fromNative(native);
        if (isFolder(native))
            continue;
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        // Taken at once, because the stat in isFolder below may overwrite errno.
        const int code = errno;
        // Another run may have made it meanwhile.
        if (code == EEXIST && isFolder(native))
            continue;
        if (code == EEXIST || code == ENOTDIR)
            return Failure { QStringLiteral("Cannot make the folder %1: %2 is not a folder.")
                                 .arg(LocalPath::escaped(path), LocalPath::escaped(current)) };
        return Failure { QStringLiteral("Cannot make the folder %1: %2")
                             .arg(LocalPath::escaped(path), QString::fromLocal8Bit(std::strerror(code))) };
    }
    return {};
}

} // namespace lustrava

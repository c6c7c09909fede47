/*
 * Asks the system what a path or an open descriptor refers to, as a device and inode pair or as a
 * resolved path. Paths become native bytes for the system calls and text again for the caller. A
 * failed lookup gives an empty result, except for a write's target, which falls back to the path
 * as far as it was followed.
 */
#include "FileIdentity.h"

#include "platform/LocalPath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray realPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {};
    return QByteArray(resolved);
}

} // namespace

std::optional<FileIdentity> identityOfPath(const QString &path)
{
    struct stat info;
    if (::stat(LocalPath::toNative(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

std::optional<FileIdentity> identityOfRegularDescriptor(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

QString canonicalPath(const QString &path)
{
    return LocalPath::fromNative(realPath(LocalPath::toNative(path)));
}

QString resolvedTarget(const QString &path)
{
    QByteArray current = LocalPath::toNative(path);
    // As many links as the kernel follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), link, sizeof link);
        // readlink fails on anything but a link, which is how the walk normally ends. It adds no
        // terminating null, and a result that fills the buffer may be cut short, so that one is
        // not followed.
        if (n <= 0 || n >= ssize_t(sizeof link))
            break;
        const QByteArray target(link, n);
        // Absolute, or a relative link taken from the link's folder.
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    // Only the folder goes through realpath, since the last name may not exist yet. With plain
    // folders /a and /b, a link /a/out to ../b/new.png gives /a/../b/new.png, whose folder
    // resolves to /b, hence /b/new.png.
    const QByteArray folder = realPath(folderOf(current));
    if (folder.isEmpty()) {
        if (current.startsWith('/'))
            return LocalPath::fromNative(current);
        char here[PATH_MAX];
        return LocalPath::fromNative(::getcwd(here, sizeof here) ? QByteArray(here) + '/' + current
                                                                 : current);
    }
    return LocalPath::fromNative((folder == "/" ? folder : folder + '/') + fileNameOf(current));
}

} // namespace lustrava

/*
 * Creates uniquely named files and writes bytes to a path without following a link that stands
 * there. Both writers share writeAllAndClose, which gives an errno value that failWith joins with
 * the path into a message. One writes in place and can leave a partly written file; the other
 * fills a sibling first and then renames it.
 */
#include "TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

QString temporaryDirectory()
{
    QString dir = QDir::tempPath();
    // Stops at one character, so the root folder "/" stays as it is.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

TemporaryFile createTemporaryFile(const QString &extension)
{
    const QString dir = temporaryDirectory();
    if (dir.isEmpty())
        return { {}, QStringLiteral("There is no temporary folder.") };
    QTemporaryFile file(dir + QStringLiteral("/XXXXXXXXXXXX.") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return { {}, file.errorString() };
    return { file.fileName(), {} };
}

namespace {

Failure failWith(const QString &path, int code)
{
    return Failure { QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code))) };
}

// Writes all of the bytes and closes the descriptor; the errno of the first failure, or 0.
int writeAllAndClose(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so a nonzero code is chosen here; 0 would tell
            // the caller that the write succeeded.
            const int code = written < 0 ? errno : ENOSPC;
            ::close(fd);
            return code;
        }
        data += written;
        left -= written;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace

Status writeFileNoFollow(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failWith(path, errno);
    if (const int code = writeAllAndClose(fd, bytes))
        return failWith(path, code);
    return {};
}

Status replaceFileNoFollow(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    // lstat looks at the link itself. A path that does not exist passes, and rename creates it.
    if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return failWith(path, ELOOP);
    // The sibling shares the folder, so rename stays within one file system. mkostemp overwrites
    // the X's in this buffer, which afterwards holds the real name.
    QByteArray sibling = native + ".XXXXXX";
    const int fd = ::mkostemp(sibling.data(), O_CLOEXEC);
    if (fd < 0)
        return failWith(path, errno);
    int code = writeAllAndClose(fd, bytes);
    // rename() replaces a link put at path meanwhile rather than following it.
    if (!code && ::rename(sibling.constData(), native.constData()) != 0)
        code = errno;
    if (code) {
        ::unlink(sibling.constData());
        return failWith(path, code);
    }
    return {};
}

} // namespace lustrava

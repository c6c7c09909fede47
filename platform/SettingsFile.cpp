/*
 * Reads, preserves and replaces one small file with POSIX calls. Reading and copying go through
 * openRegular, which turns down whatever is not a regular file and hands an open descriptor to the
 * caller, who wraps it in a Descriptor at once. Failed calls report through errno, which is picked
 * up before clean-up calls can change it. No state is kept between calls. To overwrite a damaged
 * file, a caller runs resolvedPath, read, setAside and then replace, because replace takes the
 * name away from the old contents.
 */
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava::SettingsFile {

namespace {

// More damaged copies than this beside one file means something keeps damaging it: stop adding.
constexpr int maxDamagedCopies = 1000;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Ends the text with a full stop, so that callers can put it last in a longer message.
QString systemReason(int error)
{
    QString text = qt_error_string(error);
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// Closes the descriptor on every path out.
struct Descriptor
{
    // A negative value means that nothing is owned, so a failed open can be stored here as it is.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Passes ownership to the caller; the destructor then finds -1 and closes nothing.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Opens a file for reading only if it is a regular file, without waiting on a pipe.
Result<int> openRegular(const QString &path, struct stat *info, int *code = nullptr)
{
    auto failed = [code](int error) {
        if (code)
            *code = error;
        return Failure { systemReason(error) };
    };
    // O_NONBLOCK lets the open of a pipe without a writer return at once; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    Descriptor d { ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };
    if (d.fd < 0)
        return failed(errno);
    if (::fstat(d.fd, info) != 0)
        return failed(errno);
    // The refusals below leave the code at 0, which lets read() tell them from a missing file
    // (ENOENT).
    if (code)
        *code = 0;
    // The type comes from the open descriptor, not from the path, so it describes the very file
    // that will be read even if the name is given to another one meanwhile.
    if (!S_ISREG(info->st_mode))
        return Failure { S_ISDIR(info->st_mode) ? QStringLiteral("It is a folder.")
                                                : QStringLiteral("It is not a regular file.") };
    ::fcntl(d.fd, F_SETFL, ::fcntl(d.fd, F_GETFL) & ~O_NONBLOCK);
    return d.release();
}

// On false, errno holds the reason, and part of the data may already be written.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A copy of the file at aside, made where hard links are not available; *code is EEXIST when the name
// was taken meanwhile.
Status copyTo(const QString &path, const QString &aside, mode_t mode, int *code)
{
    *code = 0;
    struct stat info;
    // No code is passed here, so *code stays 0 and setAside gives up with this reason instead of
    // trying the next name.
    const Result<int> in = openRegular(path, &info);
    if (!in)
        return Failure { in.reason() };
    Descriptor source { in.value() };
    // O_EXCL makes the open fail when the name exists, so an earlier copy is not overwritten.
    Descriptor target { ::open(native(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode) };
    if (target.fd < 0) {
        *code = errno;
        return Failure { systemReason(*code) };
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(source.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || !writeAll(target.fd, buffer, n)) {
            const int error = errno;
            ::unlink(native(aside).constData());
            return Failure { systemReason(error) };
        }
    }
    // Both calls can report a write error that was delayed until now. release() runs before close,
    // so the destructor does not close the same number again; if fsync fails, the destructor still
    // owns it.
    if (::fsync(target.fd) != 0 || ::close(target.release()) != 0) {
        const int error = errno;
        ::unlink(native(aside).constData());
        return Failure { systemReason(error) };
    }
    return {};
}

} // namespace

QString resolvedPath(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        // A link whose target does not exist still counts as a link, so the loop ends at the
        // missing target and a new file can be made there.
        current = info.symLinkTarget();
    }
    return current; // a loop: opening it will say so
}

Contents read(const QString &path, qsizetype maxBytes)
{
    Contents contents;
    struct stat info;
    int code = 0;
    const Result<int> opened = openRegular(path, &info, &code);
    if (!opened) {
        if (code == ENOENT)
            return contents; // Missing
        contents.state = Contents::State::Refused;
        contents.reason = opened.reason();
        return contents;
    }
    Descriptor d { opened.value() };
    if (info.st_size > maxBytes) {
        contents.state = Contents::State::TooLarge;
        return contents;
    }
    // One byte of room beyond the limit shows an overrun. With maxBytes 100, a file that grows to
    // 150 while being read fills 101 bytes and is TooLarge; one of exactly 100 stops at 100 and is
    // Read.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(d.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.state = Contents::State::Refused;
            contents.reason = systemReason(errno);
            return contents;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes) { // it grew while being read
        contents.state = Contents::State::TooLarge;
        return contents;
    }
    bytes.truncate(filled);
    contents.state = Contents::State::Read;
    contents.bytes = std::move(bytes);
    return contents;
}

Result<QString> setAside(const QString &path)
{
    struct stat original;
    if (::stat(native(path).constData(), &original) != 0)
        return Failure { systemReason(errno) };
    for (int n = 0; n < maxDamagedCopies; ++n) {
        const QString aside
            = path + QStringLiteral(".damaged") + (n ? QStringLiteral(".%1").arg(n) : QString());
        struct stat info;
        // lstat looks at the name itself, so a dangling link counts as taken; the stat above
        // follows links to the real file.
        if (::lstat(native(aside).constData(), &info) == 0) {
            if (S_ISREG(info.st_mode) && info.st_dev == original.st_dev && info.st_ino == original.st_ino)
                return aside; // kept already by an attempt that could not replace it
            if (S_ISREG(info.st_mode))
                continue; // an earlier copy, kept
            return Failure { QStringLiteral("\u201C%1\u201D is in the way.").arg(aside) };
        }
        if (errno != ENOENT)
            return Failure { systemReason(errno) };
        // A second name for the same file: nothing is copied and nothing can be lost.
        if (::link(native(path).constData(), native(aside).constData()) == 0)
            return aside;
        const int error = errno;
        // The name was taken between lstat and link, so the next number is tried.
        if (error == EEXIST)
            continue;
        // These errors mean that no hard link can be made here, and a copy may still work. Others,
        // such as a full disk, end the attempt.
        if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
            return Failure { systemReason(error) };
        int code = 0;
        const Status copied = copyTo(path, aside, original.st_mode & 0777, &code);
        if (copied)
            return aside;
        if (code != EEXIST)
            return Failure { copied.reason() };
    }
    return Failure { QStringLiteral("There are too many damaged copies beside it.") };
}

Status replace(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return Failure { QStringLiteral("Its folder \u201C%1\u201D cannot be made.").arg(folder) };
    struct stat existing;
    const bool exists = ::stat(native(path).constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return Failure { QStringLiteral("It is not a regular file.") };

    Descriptor d;
    QString temporary;
    // A clash draws a new number, up to 100 times; for "a.conf" the number 255 gives
    // ".a.conf.000000ff". The temporary shares the target's folder because rename cannot cross
    // file systems.
    for (int attempt = 0; attempt < 100 && d.fd < 0; ++attempt) {
        temporary = QStringLiteral("%1/.%2.%3")
                        .arg(folder, target.fileName())
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        d.fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (d.fd < 0 && errno != EEXIST)
            return Failure { systemReason(errno) };
    }
    if (d.fd < 0)
        return Failure { systemReason(EEXIST) };
    // The order matters: the data and permissions are complete and synced before rename makes them
    // visible under the real name. The chain stops at the first failing step, so errno belongs to
    // that step and the old file is still in place.
    const bool written = writeAll(d.fd, bytes.constData(), bytes.size())
        && (!exists || ::fchmod(d.fd, existing.st_mode & 07777) == 0) && ::fsync(d.fd) == 0
        && ::close(d.release()) == 0
        && ::rename(native(temporary).constData(), native(path).constData()) == 0;
    if (!written) {
        const int error = errno;
        ::unlink(native(temporary).constData());
        return Failure { systemReason(error) };
    }
    return {};
}

} // namespace lustrava::SettingsFile

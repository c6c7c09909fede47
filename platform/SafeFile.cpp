#include "SafeFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

namespace {

const QByteArray temporaryMark = ".lustrava.";
constexpr int randomLength = 6;

// Named temporaries of every SafeFile being written. Making a temporary and listing it happen under
// the lock, so discarding never misses one that is already on disk.
std::mutex &pendingLock()
{
    static std::mutex lock;
    return lock;
}

std::set<QByteArray> &pendingTemporaries()
{
    static std::set<QByteArray> names;
    return names;
}

Failure systemFailure(int code)
{
    return Failure { qt_error_string(code) };
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a write to path lands on: links followed one by one, also one that leads nowhere yet.
QByteArray followLinks(QByteArray path)
{
    // As many links as the kernel follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), link, sizeof link);
        if (n <= 0 || n >= ssize_t(sizeof link))
            break;
        const QByteArray target(link, n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path;
}

QByteArray randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray text(randomLength, Qt::Uninitialized);
    for (char &c : text)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return text;
}

bool isLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A name of our own beside target, made as a link to the open file; empty (errno set) when none can be.
QByteArray linkUnderNewName(int fd, const QByteArray &target)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = target + temporaryMark + randomLetters();
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

SafeFile::SafeFile(const QString &path) : SafeFile(QFile::encodeName(path)) { }

SafeFile::SafeFile(QByteArray nativePath) : m_path(std::move(nativePath)) { }

SafeFile::~SafeFile()
{
    if (m_fd >= 0 || !m_temporary.isEmpty())
        closeTemporary(true);
}

QByteArray SafeFile::targetOfTemporary(const QByteArray &fileName)
{
    const qsizetype mark = fileName.size() - randomLength - temporaryMark.size();
    if (mark < 1 || fileName.mid(mark, temporaryMark.size()) != temporaryMark)
        return {};
    for (qsizetype i = mark + temporaryMark.size(); i < fileName.size(); ++i)
        if (!isLetterOrDigit(fileName[i]))
            return {};
    return fileName.left(mark);
}

void SafeFile::discardPendingTemporaries()
{
    pendingLock().lock(); // held for good: the process ends next
    for (const QByteArray &name : pendingTemporaries())
        ::unlink(name.constData());
    pendingTemporaries().clear();
}

Status SafeFile::open()
{
    if (m_file)
        return Failure { QStringLiteral("The file is already open.") };
    if (m_path.isEmpty())
        return systemFailure(ENOENT);
    m_target = followLinks(m_path);
    struct stat info;
    if (::stat(m_target.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return Failure { QStringLiteral("It is a folder.") };
        if (!S_ISREG(info.st_mode)) {
            // Without O_NONBLOCK, opening a pipe that nobody reads would wait for a reader for ever.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const int why = errno;
                if (why == ENXIO)
                    return Failure { QStringLiteral("Nothing is reading from it.") };
                return systemFailure(why);
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_file = std::make_unique<QFile>();
            if (!m_file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                              QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                const QString why = m_file->errorString();
                m_file.reset();
                return Failure { why };
            }
            m_direct = true;
            return {};
        }
        if (::access(m_target.constData(), W_OK) != 0)
            return systemFailure(errno);
        m_existed = true;
        m_existingMode = info.st_mode & 07777;
    }
    return openTemporary();
}

Status SafeFile::openTemporary()
{
    // Until the existing file's permissions are copied over, nobody else may read what is written.
    const mode_t mode = m_existed ? 0600 : 0666;
    // An unnamed file gets its name through /proc; without /proc (some containers) it could never get one.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    int fd = linkable ? ::open(folderOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    if (!linkable)
        errno = EOPNOTSUPP;
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        const std::lock_guard lock(pendingLock());
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const QByteArray name = m_target + temporaryMark + randomLetters();
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_temporary = name;
                pendingTemporaries().insert(name);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (fd < 0)
        return systemFailure(errno);
    m_fd = fd;
    m_file = std::make_unique<QFile>();
    if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        const QString why = m_file->errorString();
        closeTemporary(true);
        return Failure { why };
    }
    return {};
}

void SafeFile::closeTemporary(bool remove)
{
    if (m_file && !m_direct)
        m_file.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_temporary.isEmpty())
        return;
    const std::lock_guard lock(pendingLock());
    if (remove)
        ::unlink(m_temporary.constData());
    pendingTemporaries().erase(m_temporary);
    m_temporary.clear();
}

QIODevice *SafeFile::device()
{
    return m_file.get();
}

Status SafeFile::write(const QByteArray &bytes)
{
    QIODevice *d = device();
    if (!d)
        return Failure { QStringLiteral("The file is not open.") };
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = d->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return Failure { d->errorString() };
        done += n;
    }
    return {};
}

Status SafeFile::commit()
{
    if (!m_file)
        return Failure { QStringLiteral("The file is not open.") };
    if (m_direct) {
        const bool flushed = m_file->flush();
        const QString why = m_file->errorString();
        m_file->close();
        const bool failed = !flushed || m_file->error() != QFileDevice::NoError;
        m_file.reset();
        if (failed)
            return Failure { why };
        return {};
    }
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError) {
        const QString why = m_file->errorString();
        closeTemporary(true);
        return Failure { why };
    }
    if (m_existed && ::fchmod(m_fd, m_existingMode) != 0) {
        const int why = errno;
        closeTemporary(true);
        return systemFailure(why);
    }
    // A file system that reports a failure only now (NFS, a full disk that delayed it) is heard here.
    if (::fsync(m_fd) != 0) {
        const int why = errno;
        closeTemporary(true);
        return systemFailure(why);
    }
    if (m_temporary.isEmpty()) {
        // The unnamed file gets the target's name; over an existing file it takes a name of its own first,
        // then is renamed over it in one step.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW) == 0) {
            closeTemporary(false);
            return {};
        }
        if (errno != EEXIST) {
            const int why = errno;
            closeTemporary(true);
            return systemFailure(why);
        }
        const std::lock_guard lock(pendingLock());
        m_temporary = linkUnderNewName(m_fd, m_target);
        if (m_temporary.isEmpty()) {
            const int why = errno;
            ::close(m_fd);
            m_fd = -1;
            m_file.reset();
            return systemFailure(why);
        }
        pendingTemporaries().insert(m_temporary);
    }
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int why = errno;
        closeTemporary(true);
        return systemFailure(why);
    }
    closeTemporary(false);
    return {};
}

void SafeFile::cancel()
{
    if (m_direct) {
        if (m_file)
            m_file->close();
        m_file.reset();
        return;
    }
    closeTemporary(true);
}

} // namespace lustrava

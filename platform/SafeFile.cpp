#include "SafeFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

namespace {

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

// The name of the open file when it has one in the folder; none for an unnamed (O_TMPFILE) file.
QByteArray namedFile(int fd)
{
    if (fd < 0)
        return {};
    char link[PATH_MAX];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(proc.constData(), link, sizeof link - 1);
    if (n <= 0)
        return {};
    const QByteArray name(link, n);
    struct stat open, named;
    if (::fstat(fd, &open) != 0 || ::lstat(name.constData(), &named) != 0 || open.st_dev != named.st_dev
        || open.st_ino != named.st_ino)
        return {};
    return name;
}

} // namespace

SafeFile::SafeFile(const QString &path) : m_path(path) { }

SafeFile::~SafeFile()
{
    // A file never committed is removed by QSaveFile; it need not be listed any longer.
    const std::lock_guard lock(pendingLock());
    m_save.reset();
    if (!m_temporary.isEmpty())
        pendingTemporaries().erase(m_temporary);
}

void SafeFile::forgetTemporary()
{
    if (m_temporary.isEmpty())
        return;
    const std::lock_guard lock(pendingLock());
    pendingTemporaries().erase(m_temporary);
    m_temporary.clear();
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
    const QFileInfo info(m_path);
    auto fail = [](const QString &why) {
        return Failure { why };
    };
    if (info.isDir())
        return fail(QStringLiteral("It is a folder."));
    if (info.exists() && !info.isFile()) {
        // Without O_NONBLOCK, opening a pipe that nobody reads would wait for a reader for ever.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int why = errno;
            if (why == ENXIO)
                return fail(QStringLiteral("Nothing is reading from it."));
            return fail(qt_error_string(why));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_direct = std::make_unique<QFile>();
        if (!m_direct->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return fail(m_direct->errorString());
        }
        return {};
    }
    const std::lock_guard lock(pendingLock());
    m_save = std::make_unique<QSaveFile>(m_path);
    if (!m_save->open(QIODevice::WriteOnly))
        return fail(m_save->errorString());
    m_temporary = namedFile(m_save->handle());
    if (!m_temporary.isEmpty())
        pendingTemporaries().insert(m_temporary);
    return {};
}

QIODevice *SafeFile::device()
{
    if (m_save)
        return m_save.get();
    return m_direct.get();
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
    if (m_save) {
        const bool committed = m_save->commit();
        forgetTemporary();
        if (!committed)
            return Failure { m_save->errorString() };
        return {};
    }
    if (!m_direct)
        return Failure { QStringLiteral("The file is not open.") };
    const bool flushed = m_direct->flush();
    const QString why = m_direct->errorString();
    m_direct->close();
    if (!flushed || m_direct->error() != QFileDevice::NoError)
        return Failure { why };
    return {};
}

void SafeFile::cancel()
{
    if (m_save) {
        m_save->cancelWriting();
        (void)m_save->commit(); // after a cancel, commit removes the temporary
        forgetTemporary();
    }
    if (m_direct)
        m_direct->close();
}

} // namespace lustrava

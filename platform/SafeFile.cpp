#include "SafeFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lustrava {

SafeFile::SafeFile(const QString &path) : m_path(path) { }

bool SafeFile::open(QString *error)
{
    const QFileInfo info(m_path);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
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
        return true;
    }
    m_save = std::make_unique<QSaveFile>(m_path);
    if (!m_save->open(QIODevice::WriteOnly))
        return fail(m_save->errorString());
    return true;
}

QIODevice *SafeFile::device()
{
    if (m_save)
        return m_save.get();
    return m_direct.get();
}

bool SafeFile::write(const QByteArray &bytes, QString *error)
{
    QIODevice *d = device();
    if (!d)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = d->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = d->errorString();
            return false;
        }
        done += n;
    }
    return true;
}

bool SafeFile::commit(QString *error)
{
    if (m_save) {
        if (!m_save->commit()) {
            if (error)
                *error = m_save->errorString();
            return false;
        }
        return true;
    }
    if (!m_direct)
        return false;
    const bool flushed = m_direct->flush();
    const QString why = m_direct->errorString();
    m_direct->close();
    if (!flushed || m_direct->error() != QFileDevice::NoError) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void SafeFile::cancel()
{
    if (m_save)
        m_save->cancelWriting();
    if (m_direct)
        m_direct->close();
}

} // namespace lustrava

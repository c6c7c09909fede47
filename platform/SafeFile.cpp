#include "SafeFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lustrava {

SafeFile::SafeFile(const QString &path) : m_path(path) { }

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
    m_save = std::make_unique<QSaveFile>(m_path);
    if (!m_save->open(QIODevice::WriteOnly))
        return fail(m_save->errorString());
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
        if (!m_save->commit())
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
    if (m_save)
        m_save->cancelWriting();
    if (m_direct)
        m_direct->close();
}

} // namespace lustrava

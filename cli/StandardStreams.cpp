/*
 * Gathers standard input in memory, 1 MB at a time, until a read returns nothing; errors come back
 * as a reason in words.
 */
#include "StandardStreams.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lustrava {

namespace {

QString reasonFor(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

Result<QByteArray> readStandardInput()
{
    QByteArray bytes;
    constexpr qsizetype chunk = 1 << 20;
    for (;;) {
        if (bytes.size() >= maxStandardInputBytes)
            return Failure { QStringLiteral(
                                 "Standard input holds more than %1 MB; give the picture as a file.")
                                 .arg(maxStandardInputBytes >> 20) };
        const qsizetype old = bytes.size();
        // Room for a whole chunk is made before the read and cut back afterwards, as a pipe may
        // deliver less.
        bytes.resize(old + chunk);
        const ssize_t n = ::read(STDIN_FILENO, bytes.data() + old, size_t(chunk));
        if (n < 0 && errno == EINTR) {
            // A signal came before any data; drop the unused room and read again.
            bytes.resize(old);
            continue;
        }
        if (n < 0)
            return Failure { QStringLiteral("Cannot read standard input: %1").arg(reasonFor(errno)) };
        bytes.resize(old + n);
        if (n == 0)
            return bytes;
    }
}

} // namespace lustrava

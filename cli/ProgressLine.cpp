/*
 * Writes messages and a redrawn progress line to standard error. The public methods that change or
 * read the progress take m_lock, and the helpers ending in Locked rely on it being held, so output
 * from several threads does not mix.
 */
#include "ProgressLine.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lustrava {

namespace {

int terminalWidth()
{
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Returns to the first column and clears to the end of the line.
const QByteArray eraseLine = "\r\033[K";

} // namespace

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(int total, bool terminal) : m_total(total), m_shown(terminal && total > 1) { }

void ProgressLine::writeLocked(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, size_t(left));
        // Interrupted writes are retried and partial ones continued; on another error the rest is
        // dropped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

void ProgressLine::drawLocked()
{
    if (!m_shown || m_closed)
        return;
    QString line = QStringLiteral("%1/%2").arg(m_done).arg(m_total);
    if (!m_current.isEmpty()) {
        // Kept within the terminal's width: a wrapped line could not be redrawn in place.
        const int room = terminalWidth() - int(line.size()) - 2;
        // With 20 columns and "3/10", room is 20 - 4 - 2 = 14, so a longer name becomes the
        // ellipsis and its last 13 characters.
        QString name = m_current;
        if (name.size() > room)
            name = room > 1 ? QStringLiteral("…") + name.right(room - 1) : QString();
        if (!name.isEmpty())
            line += ' ' + name;
    }
    writeLocked(eraseLine + line.toUtf8());
}

void ProgressLine::started(const QString &input)
{
    const std::lock_guard lock(m_lock);
    m_current = input;
    drawLocked();
}

void ProgressLine::finished()
{
    const std::lock_guard lock(m_lock);
    ++m_done;
    drawLocked();
}

void ProgressLine::message(const QString &text)
{
    const std::lock_guard lock(m_lock);
    // The progress line is erased first, then drawn again below the message.
    if (m_shown && !m_closed)
        writeLocked(eraseLine);
    writeLocked(text.toUtf8() + '\n');
    drawLocked();
}

void ProgressLine::close(const QString &last)
{
    const std::lock_guard lock(m_lock);
    // A second call does nothing, so the final line is printed once.
    if (m_closed)
        return;
    if (m_shown) {
        m_current = last;
        drawLocked();
        writeLocked("\n");
    }
    m_closed = true;
}

int ProgressLine::done() const
{
    const std::lock_guard lock(m_lock);
    return m_done;
}

} // namespace lustrava

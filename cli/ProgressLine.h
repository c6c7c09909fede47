#pragma once

#include <QString>

#include <mutex>

namespace lustrava {

// Everything the batch says on standard error. On a terminal, a batch also keeps one progress line
// ("3/10 photo.jpg") that messages are printed above; elsewhere only the messages appear.
class ProgressLine
{
public:
    // total: the number of inputs; the line is shown only for more than one, on a terminal.
    ProgressLine(int total, bool terminal);

    void started(const QString &input);
    void finished();
    void message(const QString &text);
    // The run ends: the line is replaced by its final state. Safe to call from the signal watcher.
    void close(const QString &last = {});

    int done() const;
    int total() const { return m_total; }

private:
    void drawLocked();
    void writeLocked(const QByteArray &bytes);

    mutable std::mutex m_lock;
    const int m_total;
    const bool m_shown;
    int m_done = 0;
    QString m_current;
    bool m_closed = false;
};

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

} // namespace lustrava

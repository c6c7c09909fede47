/*
 * Sends a line to the installed hook, or to syslog when there is none. A capture installs a hook
 * that collects lines and puts the previous one back when destroyed, so nested captures must end
 * in reverse order.
 */
#include "SystemLog.h"

#include <QMutex>

#include <syslog.h>

namespace lustrava {

namespace {

struct LogState
{
    QMutex mutex;
    SystemLogHook hook;
};

LogState &state()
{
    static LogState s;
    return s;
}

} // namespace

void systemLog(const QString &line)
{
    LogState &s = state();
    SystemLogHook hook;
    {
        QMutexLocker lock(&s.mutex);
        // Copied so that the hook runs unlocked: one that logs or replaces the hook would
        // otherwise deadlock.
        hook = s.hook;
    }
    if (hook) {
        hook(line);
        return;
    }
    syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

SystemLogHook setSystemLogHook(SystemLogHook hook)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    // After the swap, the parameter holds the previous hook.
    std::swap(s.hook, hook);
    return hook;
}

struct SystemLogCapture::Lines
{
    QMutex mutex;
    QStringList lines;
};

SystemLogCapture::SystemLogCapture() : m_lines(std::make_shared<Lines>())
{
    // The hook shares ownership of the lines, so a copy still running after the capture ends
    // writes to live memory.
    m_previous = setSystemLogHook([lines = m_lines](const QString &line) {
        QMutexLocker lock(&lines->mutex);
        lines->lines.append(line);
    });
}

SystemLogCapture::~SystemLogCapture()
{
    setSystemLogHook(std::move(m_previous));
}

QStringList SystemLogCapture::lines() const
{
    QMutexLocker lock(&m_lines->mutex);
    return m_lines->lines;
}

} // namespace lustrava

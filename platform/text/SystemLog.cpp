/*
 * Sends each line to the installed hook or else to syslog, with one mutex guarding the hook that
 * all threads share.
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
    // Copied under the lock but called after it is released, so a hook can itself log without
    // deadlock.
    SystemLogHook hook;
    {
        QMutexLocker lock(&s.mutex);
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
    std::swap(s.hook, hook);
    return hook;
}

} // namespace lustrava

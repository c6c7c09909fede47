#pragma once

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>

namespace lustrava {

// Plain lines to the system log (syslog, user facility). While a hook is installed the lines go to the
// hook instead, so tests can read them without writing to the machine's log.
void systemLog(const QString &line);

using SystemLogHook = std::function<void(const QString &line)>;
// Installs the hook (an empty one restores syslog) and returns the one it replaces.
SystemLogHook setSystemLogHook(SystemLogHook hook);

// Collects the lines written while it lives, in place of the system log.
class SystemLogCapture
{
public:
    SystemLogCapture();
    ~SystemLogCapture();
    SystemLogCapture(const SystemLogCapture &) = delete;
    SystemLogCapture &operator=(const SystemLogCapture &) = delete;

    QStringList lines() const;

private:
    struct Lines;
    std::shared_ptr<Lines> m_lines;
    SystemLogHook m_previous;
};

} // namespace lustrava

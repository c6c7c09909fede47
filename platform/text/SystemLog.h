#pragma once

#include <QString>

#include <functional>

namespace lustrava {

// Plain lines to the system log (syslog, user facility). While a hook is installed the lines go to the
// hook instead, so tests can read them without writing to the machine's log.
void systemLog(const QString &line);

using SystemLogHook = std::function<void(const QString &line)>;
// Installs the hook (an empty one restores syslog) and returns the one it replaces.
SystemLogHook setSystemLogHook(SystemLogHook hook);

} // namespace lustrava

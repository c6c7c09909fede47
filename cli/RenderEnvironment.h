#pragma once

#include "CliOptions.h"

#include "platform/Result.h"
#include "render/ReflectionEnvironment.h"

#include <QString>
#include <QStringList>

namespace lustrava {

// The environment the options describe: the defaults or, with --settings, the application's stored
// settings, then the command line's values over them. Stored values follow the application's rule:
// one that cannot be read as a finite number, or that lies outside its control's range, is not used
// (its default is, as the window's slider shows it), and the store is only read, never written; each
// value set aside is named in notes. A settings path that is not a regular file (a FIFO would wait for
// a writer for ever) is refused.
Result<FixedEnvironment> environmentFor(const CliOptions &options, const QString &settingsPath,
                                        QStringList *notes = nullptr);

} // namespace lustrava

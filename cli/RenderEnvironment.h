#pragma once

#include "CliOptions.h"

#include "platform/Result.h"
#include "render/Presets.h"
#include "render/ReflectionEnvironment.h"

#include <QString>

namespace lustrava {

// The environment the options describe: the defaults or, with --settings, the application's stored
// settings (the background colour and its switch too), then the preset's values (every numeric setting:
// its own or the default), then the command line's values over them. Stored
// values follow the application's rule: one that cannot be read as a finite number counts as missing (its
// default is used, and the warning names it), every other is clamped to its control's range, and the store
// is only read, never written. A settings path
// that is not a regular file (a FIFO would wait for a writer for ever) is refused. A damaged file gives what
// it can be read for, with a warning.
struct RenderSettings
{
    FixedEnvironment environment;
    QString warning; // one a line; empty when the stored settings were read whole (or not asked for)
};
Result<RenderSettings> environmentFor(const CliOptions &options, const QString &settingsPath,
                                      const Preset *preset = nullptr);

} // namespace lustrava

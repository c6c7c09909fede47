#pragma once

#include "CliOptions.h"

#include "render/ReflectionEnvironment.h"

#include <QString>

namespace lustrava {

// Reads one picture, reflects it and writes the composite; false with a message naming the reason.
bool renderOne(const QString &input, const QString &output, const QString &format,
               const ReflectionEnvironment &environment, QString *error);

// The environment the options describe: defaults or the stored settings, then the command line.
FixedEnvironment environmentFor(const CliOptions &options);

// The output path for an input with -d.
QString outputPathInDirectory(const QString &input, const QString &directory, const QString &format);

} // namespace lustrava

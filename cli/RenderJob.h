#pragma once

#include "CliOptions.h"

#include "platform/Result.h"
#include "render/ReflectionEnvironment.h"

#include <QString>
#include <QVariantMap>

namespace lustrava {

// How the composite is encoded: the writer's format and the options the save panel would give it.
struct OutputEncoding
{
    QString format;
    QVariantMap writerOptions;
};
OutputEncoding outputEncodingFor(const CliOptions &options);

// Reads one picture ("-": standard input), reflects it and writes the composite to output ("-":
// standard output). The failure says why, in words for the user.
Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &environment);

} // namespace lustrava

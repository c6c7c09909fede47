#pragma once

#include "CliOptions.h"

#include "platform/ExportSize.h"
#include "platform/Result.h"
#include "render/JobBudgetShare.h"
#include "render/ReflectionEnvironment.h"

#include <QString>
#include <QVariantMap>

namespace lustrava {

// How the composite is encoded: the writer's format and the options the save panel would give it.
struct OutputEncoding
{
    QString format;
    QVariantMap writerOptions;
    ExportSize size; // the composite is reduced to it before it is encoded
};
OutputEncoding outputEncodingFor(const CliOptions &options);

// Reads one picture ("-": standard input), reflects it and writes the composite to output ("-":
// standard output). The failure says why, in words for the user. The job holds its share of the
// batch's memory budget from its picture's header on (standard input's picture: once it is read) until
// its output is written; a job that needs more than the whole budget is refused.
Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &environment, JobBudgetShare &budget);
// The same for a job on its own, with the whole budget.
Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &environment);

} // namespace lustrava

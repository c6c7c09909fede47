#pragma once

#include "CliOptions.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace lustrava {

// One input's turn in a batch, decided before anything is rendered.
struct PlannedJob
{
    QString input; // as given; "-" is standard input
    QString output; // where the composite goes; "-" is standard output
    QString refusal; // why this input is not rendered; empty when it is
};

// The output of every input, in the order given. Refused: an output that is, or leads to, one of the
// inputs (the same file by device and inode, or the same path once links are followed), and an output
// that an earlier input already has.
std::vector<PlannedJob> planBatch(const CliOptions &options);

// The file -d makes for an input.
QString outputPathInDirectory(const QString &input, const QString &directory, const QString &format);

} // namespace lustrava

/*
 * Pairs each input with its output and marks the pairs that must not be rendered. planBatch
 * identifies all the inputs first, then walks them in order, choosing an output, comparing it with
 * the inputs and then with the outputs claimed by earlier jobs. A refusal is kept as text in the
 * job, so one refused input does not stop the planning of the others.
 */
#include "BatchPlan.h"

#include "FileIdentity.h"
#include "platform/LocalPath.h"

#include "sources/SaveFilename.h"

#include <QDir>

#include <optional>
#include <unistd.h>

namespace lustrava {

namespace {

// Standard input has no name of its own to build an output's name from.
const QString standardInputName = QStringLiteral("stdin");

struct InputFile
{
    QString given;
    std::optional<FileIdentity> identity;
    QString canonicalPath; // empty for standard input and for inputs that are not there
};

InputFile inputFile(const QString &input)
{
    // Standard input has no path and is known only by the file behind its descriptor: with "- -o
    // a.png < a.png" the clash shows through that identity alone.
    if (input == standardStream)
        return { input, identityOfRegularDescriptor(STDIN_FILENO), {} };
    return { input, identityOfPath(input), canonicalPath(input) };
}

QString describe(const QString &input)
{
    return input == standardStream ? QStringLiteral("standard input")
                                   : QStringLiteral("\"%1\"").arg(LocalPath::escaped(input));
}

// The input that the output would overwrite, if any.
const InputFile *overwrittenInput(const std::vector<InputFile> &inputs, const QString &output)
{
    if (output == standardStream) {
        // Two empty optionals compare equal, so out is tested first; otherwise an output without
        // an identity would match an input without one.
        const std::optional<FileIdentity> out = identityOfRegularDescriptor(STDOUT_FILENO);
        for (const InputFile &in : inputs)
            if (out && in.identity == out)
                return &in;
        return nullptr;
    }
    const std::optional<FileIdentity> out = identityOfPath(output);
    const QString target = resolvedTarget(output);
    for (const InputFile &in : inputs) {
        // Either match is enough. Empty canonical paths are skipped, so only inputs with a path
        // take part in the second test.
        if ((out && in.identity == out) || (!in.canonicalPath.isEmpty() && in.canonicalPath == target))
            return &in;
    }
    return nullptr;
}

} // namespace

QString outputPathInDirectory(const QString &input, const QString &directory, const QString &format)
{
    // Inputs whose names reduce to the same one get the same path here; the claims in planBatch
    // catch that.
    const QString name = saveFilenameForPath(input == standardStream ? standardInputName : input);
    return QDir(directory).filePath(name + '.' + extensionForFormat(format));
}

std::vector<PlannedJob> planBatch(const CliOptions &options)
{
    // Filled before the first output is judged, so an output can also be refused for an input
    // further down the list. It must not change during the loop below, which holds pointers into
    // it.
    std::vector<InputFile> inputs;
    for (const QString &input : options.inputs)
        inputs.push_back(inputFile(input));

    std::vector<PlannedJob> jobs;
    struct Claim
    {
        QString target;
        std::optional<FileIdentity> identity;
        QString input;
    };
    std::vector<Claim> claims;
    for (const QString &input : options.inputs) {
        PlannedJob job { input,
                         options.output.isEmpty()
                             ? outputPathInDirectory(input, options.directory, options.format)
                             : options.output,
                         {} };
        const QString shownOutput = job.output == standardStream
            ? QStringLiteral("standard output")
            : QStringLiteral("the output \"%1\"").arg(LocalPath::escaped(job.output));
        if (const InputFile *victim = overwrittenInput(inputs, job.output)) {
            job.refusal = victim->given == input
                ? QStringLiteral("%1 is this input itself, which is left as it is").arg(shownOutput)
                : QStringLiteral("%1 is the input %2, which is left as it is")
                      .arg(shownOutput, describe(victim->given));
        } else if (job.output != standardStream) {
            Claim claim { resolvedTarget(job.output), identityOfPath(job.output), input };
            for (const Claim &earlier : claims) {
                // The identity catches two names of one existing file; the target also works for
                // an output that has no identity yet.
                if (earlier.target == claim.target
                    || (claim.identity && earlier.identity == claim.identity)) {
                    job.refusal = QStringLiteral("%1 is already the output of %2")
                                      .arg(shownOutput, describe(earlier.input));
                    break;
                }
            }
            // A refused job claims nothing, so its path stays free for a later input.
            if (job.refusal.isEmpty())
                claims.push_back(claim);
        }
        // Refused jobs are added too, which gives one job per input.
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace lustrava

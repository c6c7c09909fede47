#include "RenderJob.h"

#include "StandardStreams.h"

#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "render/Compositor.h"
#include "render/JobBudget.h"

#include <QFile>

#include <new>
#include <unistd.h>

namespace lustrava {

OutputEncoding outputEncodingFor(const CliOptions &options)
{
    OutputEncoding encoding { options.format, {} };
    if (options.format == QLatin1String("tiff"))
        encoding.writerOptions.insert(QStringLiteral("compression"),
                                      options.compression.isEmpty() ? QStringLiteral("lzw")
                                                                    : options.compression);
    if (options.format == QLatin1String("jpeg") || options.format == QLatin1String("webp")
        || options.format == QLatin1String("jp2"))
        encoding.writerOptions.insert(QStringLiteral("quality"),
                                      options.quality.value_or(defaultQuality) / 100);
    return encoding;
}

namespace {

Result<QImage> readInput(const QString &input)
{
    if (input != standardStream)
        return PictureIO::readFile(input);
    Result<QByteArray> bytes = readStandardInput();
    if (!bytes)
        return Failure { bytes.reason() };
    if (bytes->isEmpty())
        return Failure { QStringLiteral("Standard input is empty.") };
    return PictureIO::readData(*bytes);
}

Status renderUnguarded(const QString &input, const QString &output, const OutputEncoding &encoding,
                       const ReflectionEnvironment &env)
{
    // From the header and the settings, before a byte of it is decoded.
    if (input != standardStream)
        if (const Result<QSize> size = PictureIO::probeSize(input); size.ok())
            if (Status fits = checkJobBudget(size.value(), env, encoding.format); !fits)
                return fits;
    const Result<QImage> read = readInput(input);
    if (!read.ok())
        return Failure { read.reason() };
    // Standard input's size is known only now; the composite is still to be made.
    if (input == standardStream)
        if (Status fits = checkJobBudget(read->size(), env, encoding.format); !fits)
            return fits;
    // The composite is made band by band as the encoder takes its rows; for a PNG it never exists whole.
    const std::unique_ptr<PictureRows> composite = reflectedRows(Bitmap(read.value()), env);
    if (!composite)
        return Failure { whyNoComposite(read->size(), env) };
    if (output == standardStream) {
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                      QFileDevice::DontCloseHandle))
            return Failure { QStringLiteral("Cannot write standard output: %1").arg(out.errorString()) };
        if (const Status written
            = PictureWriter::write(*composite, out, encoding.format, encoding.writerOptions);
            !written) {
            if (out.error() != QFileDevice::NoError)
                return Failure { QStringLiteral("Cannot write standard output: %1").arg(written.reason()) };
            return Failure { QStringLiteral("Cannot encode the composite: %1").arg(written.reason()) };
        }
        return {};
    }
    if (const Status written
        = PictureWriter::writeFile(*composite, output, encoding.format, encoding.writerOptions);
        !written)
        return Failure { QStringLiteral("Cannot write %1: %2").arg(output, written.reason()) };
    return {};
}

} // namespace

Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &env)
{
    // Memory that runs out where nothing above looks for it (a container deep in a codec) ends this
    // input alone, with a message; the output being written is discarded as it goes out of scope.
    try {
        return renderUnguarded(input, output, encoding, env);
    } catch (const std::bad_alloc &) {
        return Failure { QStringLiteral("There is not enough memory for this picture.") };
    }
}

} // namespace lustrava

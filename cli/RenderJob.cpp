#include "RenderJob.h"

#include "StandardStreams.h"
#include "platform/LocalPath.h"

#include "platform/LanczosReduce.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "platform/SafeFile.h"
#include "render/Compositor.h"
#include "render/JobBudget.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <optional>
#include <unistd.h>

namespace lustrava {

OutputEncoding outputEncodingFor(const CliOptions &options)
{
    OutputEncoding encoding { options.format, {}, options.exportSize };
    if (options.format == QLatin1String("tiff"))
        encoding.writerOptions.insert(QStringLiteral("compression"),
                                      options.compression.isEmpty() ? QStringLiteral("lzw")
                                                                    : options.compression);
    if (options.format == QLatin1String("jpeg") || options.format == QLatin1String("webp")
        || options.format == QLatin1String("jp2"))
        encoding.writerOptions.insert(QStringLiteral("quality"),
                                      options.quality.value_or(defaultQuality) / 100);
    if (options.flatten)
        encoding.writerOptions.insert(QStringLiteral("flatten"),
                                      options.flatten->toQColor().name(QColor::HexRgb));
    return encoding;
}

namespace {

// An input file held open by its very bytes, for the reader to reach through /proc whatever its name.
class OpenInput
{
public:
    explicit OpenInput(const QString &input)
        : m_fd(::open(LocalPath::toNative(input).constData(), O_PATH | O_CLOEXEC)), m_why(errno)
    { }
    ~OpenInput()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenInput(const OpenInput &) = delete;
    OpenInput &operator=(const OpenInput &) = delete;

    Status status() const
    {
        if (m_fd >= 0)
            return {};
        if (m_why == ENOENT)
            return Failure { QStringLiteral("The file does not exist.") };
        return Failure { QStringLiteral("Cannot open the file: %1.").arg(qt_error_string(m_why)) };
    }
    // The path the reader opens; the same file whatever happens to its name meanwhile.
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd;
    int m_why;
};

Result<QImage> readInput(const QString &input, const OpenInput *file)
{
    if (input != standardStream)
        return PictureIO::readFile(file->path());
    Result<QByteArray> bytes = readStandardInput();
    if (!bytes)
        return Failure { bytes.reason() };
    if (bytes->isEmpty())
        return Failure { QStringLiteral("Standard input is empty.") };
    return PictureIO::readData(*bytes);
}

// From the picture's size and the settings, before anything is decoded or made: a composite its format
// cannot hold, or a job past the memory budget.
Status checkPlan(QSize picture, const ReflectionEnvironment &env, const OutputEncoding &encoding,
                 double budget)
{
    const QString &format = encoding.format;
    if (const JobEstimate e = estimateJob(picture, env, format); e.composable)
        if (Status fits = PictureWriter::checkFormatLimit(exportedSize(e.composite, encoding.size), format);
            !fits)
            return fits;
    return checkJobBudget(picture, env, format, budget);
}

Status writeOutput(const PictureRows &composite, const QString &output, const OutputEncoding &encoding)
{
    SafeFile file(LocalPath::toNative(output));
    Status written = file.open();
    if (written)
        written = PictureWriter::write(composite, *file.device(), encoding.format, encoding.writerOptions);
    if (written)
        written = file.commit();
    else
        file.cancel();
    if (!written)
        return Failure {
            QStringLiteral("Cannot write %1: %2").arg(LocalPath::escaped(output), written.reason())
        };
    return {};
}

Status renderUnguarded(const QString &input, const QString &output, const OutputEncoding &encoding,
                       const ReflectionEnvironment &env, JobBudgetShare &budget)
{
    std::optional<OpenInput> file;
    JobBudgetShare::Lease memory;
    bool planned = false;
    if (input != standardStream) {
        file.emplace(input);
        if (Status opened = file->status(); !opened)
            return opened;
        // From the header and the settings, before a byte of it is decoded.
        if (const Result<QSize> size = PictureIO::probeSize(file->path()); size.ok()) {
            if (Status fits = checkPlan(size.value(), env, encoding, budget.total()); !fits)
                return fits;
            memory = budget.take(estimateJob(size.value(), env, encoding.format).bytes());
            planned = true;
        }
    }
    const Result<QImage> read = readInput(input, file ? &*file : nullptr);
    if (!read.ok())
        return Failure { read.reason() };
    // Standard input's size is known only now; the composite is still to be made.
    if (!planned) {
        if (Status fits = checkPlan(read->size(), env, encoding, budget.total()); !fits)
            return fits;
        memory = budget.take(estimateJob(read->size(), env, encoding.format).bytes());
    }
    // The composite is made band by band as the encoder takes its rows; for a PNG it never exists whole.
    const std::unique_ptr<PictureRows> full = reflectedRows(Bitmap(read.value()), env);
    if (!full)
        return Failure { whyNoComposite(read->size(), env) };
    // Reduced as it is made: the encoder's band of rows asks for only the full-size rows it reads.
    const std::unique_ptr<PictureRows> composite
        = reducedRows(*full, exportedSize(QSize(full->width(), full->height()), encoding.size));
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
    return writeOutput(*composite, output, encoding);
}

} // namespace

Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &env, JobBudgetShare &budget)
{
    // Memory that runs out where nothing above looks for it (a container deep in a codec) ends this
    // input alone, with a message; the output being written is discarded as it goes out of scope.
    try {
        return renderUnguarded(input, output, encoding, env, budget);
    } catch (const std::bad_alloc &) {
        return Failure { QStringLiteral("There is not enough memory for this picture.") };
    }
}

Status renderOne(const QString &input, const QString &output, const OutputEncoding &encoding,
                 const ReflectionEnvironment &env)
{
    JobBudgetShare alone(jobMemoryBudget);
    return renderOne(input, output, encoding, env, alone);
}

} // namespace lustrava

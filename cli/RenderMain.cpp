#include "Arguments.h"
#include "BatchPlan.h"
#include "CliOptions.h"
#include "Descriptors.h"
#include "Folders.h"
#include "Interruption.h"
#include "PresetChoice.h"
#include "ProgressLine.h"
#include "RenderEnvironment.h"
#include "RenderJob.h"
#include "StaleTemporaries.h"
#include "platform/Kernels.h"
#include "platform/LocalPath.h"

#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThreadPool>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lustrava;

namespace {

const QString program = QStringLiteral("lustrava-render");

bool entryExists(const QString &path)
{
    struct stat info;
    return ::lstat(LocalPath::toNative(path).constData(), &info) == 0;
}

QString shownInput(const QString &input)
{
    return input == standardStream ? QStringLiteral("standard input") : LocalPath::escaped(input);
}

QString signalName(int signal)
{
    return signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}

} // namespace

int main(int argc, char **argv)
{
    // A reader of standard output that goes away is a write failure to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Set up before any thread exists (Qt starts some of its own), so that none of them takes the signal.
    static std::atomic<ProgressLine *> shownProgress { nullptr };
    endRunOnInterruption([](int signal) {
        if (ProgressLine *progress = shownProgress.load()) {
            progress->message(QStringLiteral("%1: interrupted by %2; %3 of %4 done, the output being written "
                                             "discarded")
                                  .arg(program, signalName(signal))
                                  .arg(progress->done())
                                  .arg(progress->total()));
            progress->close(QStringLiteral("interrupted"));
        }
    });

    // Standard error holds the renderer's own lines only: what Qt or a codec's plug-in would say there
    // repeats our message in other words, or means nothing to a batch run from cron or ssh.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // A last guard. Qt's image conversions, smooth scaling and large painter fills split a picture
        // over Qt's thread pool and wait for every part; a part given to a thread that could not start
        // is never done. Reading and writing convert a band at a time and never reach them; should
        // other Qt code do so, the run ends now rather than wait for ever, as on an interruption: the
        // outputs being written discarded, the rest kept.
        if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
            const QString why = QStringLiteral("%1: a thread could not be started (too many processes, or "
                                               "too little memory); stopping, the output being written "
                                               "discarded")
                                    .arg(program);
            if (ProgressLine *progress = shownProgress.load()) {
                progress->message(why);
                progress->close(QStringLiteral("stopped"));
            } else {
                QTextStream(stderr) << why << "\n";
            }
            SafeFile::discardPendingTemporaries();
            ::_exit(1);
        }
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s: cannot go on: %s\n", "lustrava-render",
                         message.toLocal8Bit().constData());
    });

    // The pixels need no windows, fonts or display: a core application, on Qt's own event dispatcher rather
    // than GLib's (which aborts the process when it cannot make its wake-up pipe). Every thread Qt starts
    // keeps a descriptor for its wake-up, so the batch takes only as many jobs and threads as the
    // descriptors left allow.
    qputenv("QT_NO_GLIB", "1");
    const int idealThreads = std::max(1, int(std::thread::hardware_concurrency()));
    const int descriptors = freeDescriptors();
    // The command line is ours alone: Qt would take options such as "-platform NAME" out of it.
    const std::vector<QByteArray> rawArguments(argv + 1, argv + argc);
    static int qtArgc = 1;
    static char *qtArgv[] = { argv[0], nullptr };
    // The resolution JPEG and BMP headers carry is the toolkit's default one; without a screen Qt would
    // take 100 dots per inch, the application on the offscreen platform 96. The files are the same.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    // The application's own wake-up needs a descriptor; where there is none, nothing can be rendered, and
    // the inputs are named without an application (Qt would end the process instead).
    std::optional<QCoreApplication> app;
    if (descriptors >= descriptorsReserved)
        app.emplace(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(QStringLiteral(LUSTRAVA_VERSION));

    QTextStream out(stdout), err(stderr);
    auto usageError = [&err](const QString &why) {
        err << program << ": " << LocalPath::escaped(why) << "\nTry 'lustrava-render --help'.\n";
        return 2;
    };
    const CliParse parse = parseCliArguments(decodedArguments(rawArguments));
    if (!parse.ok())
        return usageError(parse.error);
    const CliOptions &options = parse.options;
    if (options.help) {
        out << cliUsage();
        return 0;
    }
    if (options.version) {
        out << program << " " << LUSTRAVA_VERSION << "\n";
        out << "kernels: " << kernelsName(activeKernels())
            << " (this processor runs: " << runnableKernelsNames().c_str() << ")\n";
        return 0;
    }
    if (const std::string problem = kernelsSettingProblem(); !problem.empty())
        return usageError(QString::fromStdString(problem));
    if (options.listPresets) {
        const PresetNames list = presetNames(SettingsStore::defaultFilePath());
        for (const QString &line : list.warnings)
            err << program << ": " << line << "\n";
        for (const QString &name : list.names)
            out << name << "\n";
        return 0;
    }
    if (options.writesStandardOutput() && ::isatty(STDOUT_FILENO))
        return usageError(QStringLiteral("standard output is a terminal; redirect it to a file or a pipe, "
                                         "or give -o FILE"));
    if (options.readsStandardInput() && ::isatty(STDIN_FILENO))
        return usageError(QStringLiteral("standard input (-) is a terminal; pipe a picture into it"));

    const Result<double> memoryBudget = batchMemoryBudget(qgetenv(memoryBudgetVariable));
    if (!memoryBudget)
        return usageError(memoryBudget.reason());
    JobBudgetShare budget(*memoryBudget);

    const PresetChoice preset = choosePreset(options, SettingsStore::defaultFilePath());
    for (const QString &line : preset.warnings)
        err << program << ": " << line << "\n";
    if (!preset.usageError.isEmpty())
        return usageError(preset.usageError);
    if (!preset.failure.isEmpty()) {
        err << program << ": " << preset.failure << "\n";
        return 1;
    }
    const Result<RenderSettings> settings = environmentFor(options, SettingsStore::defaultFilePath(),
                                                           preset.preset ? &*preset.preset : nullptr);
    if (!settings) {
        err << program << ": " << settings.reason() << "\n";
        return 1;
    }
    if (!settings->warning.isEmpty())
        for (const QString &line : settings->warning.split(QLatin1Char('\n')))
            err << program << ": " << line << "\n";
    const FixedEnvironment &env = settings->environment;
    if (!options.directory.isEmpty()) {
        if (const Status made = makeFolders(options.directory); !made) {
            err << program << ": " << made.reason() << "\n";
            return 1;
        }
    }
    err.flush();

    const std::vector<PlannedJob> plan = planBatch(options);
    // Kept to the very end of the process: the signal watcher may use it while main returns.
    ProgressLine &progress = *new ProgressLine(int(plan.size()), standardErrorIsTerminal());
    shownProgress = &progress;

    QStringList outputs;
    for (const PlannedJob &job : plan)
        if (job.refusal.isEmpty())
            outputs << job.output;
    for (const QString &stale : staleTemporaries(outputs))
        progress.message(QStringLiteral("%1: note: \"%2\" looks left behind by an interrupted run; remove it "
                                        "if no other run is writing it")
                             .arg(program, LocalPath::escaped(stale)));

    std::atomic<int> failed { 0 };
    std::vector<const PlannedJob *> work;
    for (const PlannedJob &job : plan) {
        if (job.refusal.isEmpty()) {
            work.push_back(&job);
            continue;
        }
        ++failed;
        progress.message(
            QStringLiteral("%1: %2: refused: %3").arg(program, shownInput(job.input), job.refusal));
        progress.finished();
    }

    const DescriptorShare share = shareDescriptors(descriptors, options.jobs, idealThreads);
    if (share.jobs == 0) {
        for (const PlannedJob *job : work) {
            ++failed;
            progress.message(QStringLiteral("%1: %2: not rendered: only %3 file descriptors are free, and a "
                                            "picture needs %4; raise the limit (ulimit -n)")
                                 .arg(program, shownInput(job->input))
                                 .arg(descriptors)
                                 .arg(descriptorsReserved + descriptorsPerJob));
            progress.finished();
        }
        work.clear();
    }
    // One thread for the pixels of each job is its own; the shared ones come on top.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, share.workerThreads));

    const OutputEncoding encoding = outputEncodingFor(options);
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t i = next++; i < work.size(); i = next++) {
            const PlannedJob &job = *work[i];
            if (options.noClobber && job.output != standardStream && entryExists(job.output)) {
                progress.message(QStringLiteral("%1: %2: skipped: \"%3\" exists (--no-clobber)")
                                     .arg(program, shownInput(job.input), LocalPath::escaped(job.output)));
                progress.finished();
                continue;
            }
            progress.started(shownInput(job.input));
            const Status done = renderOne(job.input, job.output, encoding, env, budget);
            if (!done) {
                ++failed;
                progress.message(
                    QStringLiteral("%1: %2: %3").arg(program, shownInput(job.input), done.reason()));
            }
            progress.finished();
        }
    };
    const int threads = std::max(1, std::min<int>(std::min(options.jobs, share.jobs), int(work.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        // A thread that cannot start leaves its inputs to the others.
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error &) {
            break;
        }
    }
    worker();
    for (std::thread &t : pool)
        t.join();
    progress.close();
    return failed > 0 ? 1 : 0;
}

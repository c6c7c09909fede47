#include "Arguments.h"
#include "BatchPlan.h"
#include "CliOptions.h"
#include "Folders.h"
#include "Interruption.h"
#include "ProgressLine.h"
#include "RenderEnvironment.h"
#include "RenderJob.h"
#include "StaleTemporaries.h"

#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lustrava;

namespace {

const QString program = QStringLiteral("lustrava-render");

bool entryExists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString shownInput(const QString &input)
{
    return input == standardStream ? QStringLiteral("standard input") : input;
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

    // Qt's remarks about the session's runtime folder mean nothing to a batch run from cron or ssh.
    static const QtMessageHandler qtHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // Qt's image conversions split a large picture over Qt's thread pool and wait for every part;
            // a part given to a thread that could not start is never done. Rather than wait for ever, the
            // run ends now, as on an interruption: the outputs being written discarded, the rest kept.
            if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
                const QString why
                    = QStringLiteral("%1: a thread could not be started (too many processes, or "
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
            if (!message.startsWith(QLatin1String("QStandardPaths: ")))
                qtHandler(type, context, message);
        });

    // Offscreen by default: the renderer never opens a window, and must run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The command line is ours alone: Qt would take "-platform NAME", "-reverse" and the like out of it,
    // even after "--", and abort on a picture named "-platform".
    const std::vector<QByteArray> rawArguments(argv + 1, argv + argc);
    static int qtArgc = 1;
    static char *qtArgv[] = { argv[0], nullptr };
    QGuiApplication app(qtArgc, qtArgv);
    // Decoders' own warnings about damaged files would only repeat our message in other words.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.gui.imageio.warning=false\nqt.gui.icc.warning=false"));
    QGuiApplication::setApplicationName(program);
    QGuiApplication::setApplicationVersion(QStringLiteral(LUSTRAVA_VERSION));

    QTextStream out(stdout), err(stderr);
    auto usageError = [&err](const QString &why) {
        err << program << ": " << why << "\nTry 'lustrava-render --help'.\n";
        return 2;
    };
    const Result<QStringList> arguments = decodedArguments(rawArguments);
    if (!arguments)
        return usageError(arguments.reason());
    const CliParse parse = parseCliArguments(*arguments);
    if (!parse.ok())
        return usageError(parse.error);
    const CliOptions &options = parse.options;
    if (options.help) {
        out << cliUsage();
        return 0;
    }
    if (options.version) {
        out << program << " " << LUSTRAVA_VERSION << "\n";
        return 0;
    }
    if (options.writesStandardOutput() && ::isatty(STDOUT_FILENO))
        return usageError(QStringLiteral("standard output is a terminal; redirect it to a file or a pipe, "
                                         "or give -o FILE"));
    if (options.readsStandardInput() && ::isatty(STDIN_FILENO))
        return usageError(QStringLiteral("standard input (-) is a terminal; pipe a picture into it"));

    const Result<RenderSettings> settings = environmentFor(options, SettingsStore::defaultFilePath());
    if (!settings) {
        err << program << ": " << settings.reason() << "\n";
        return 1;
    }
    if (!settings->warning.isEmpty())
        err << program << ": " << settings->warning << "\n";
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
                             .arg(program, stale));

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

    const OutputEncoding encoding = outputEncodingFor(options);
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t i = next++; i < work.size(); i = next++) {
            const PlannedJob &job = *work[i];
            if (options.noClobber && job.output != standardStream && entryExists(job.output)) {
                progress.message(QStringLiteral("%1: %2: skipped: \"%3\" exists (--no-clobber)")
                                     .arg(program, shownInput(job.input), job.output));
                progress.finished();
                continue;
            }
            progress.started(job.input);
            const Status done = renderOne(job.input, job.output, encoding, env);
            if (!done) {
                ++failed;
                progress.message(
                    QStringLiteral("%1: %2: %3").arg(program, shownInput(job.input), done.reason()));
            }
            progress.finished();
        }
    };
    const int threads = std::max(1, std::min<int>(options.jobs, int(work.size())));
    std::vector<std::thread> pool;
    // Jobs a thread cannot be started for are taken by the threads there are.
    try {
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(worker);
    } catch (...) { }
    worker();
    for (std::thread &t : pool)
        t.join();
    progress.close();
    return failed > 0 ? 1 : 0;
}

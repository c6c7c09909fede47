/*
 * Renders the pictures named on the command line, sharing them among worker threads. Arguments are
 * parsed first, then the settings become one environment that the workers share, and each worker
 * takes the next input until none is left. A failed picture does not stop the others: it is
 * reported at once and makes the exit code 1, while 2 stands for a usage error or settings that
 * were refused.
 */
#include "CliOptions.h"
#include "RenderJob.h"

#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lustrava;

int main(int argc, char **argv)
{
    // Offscreen by default: the renderer never opens a window, and must run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Decoders' own warnings about damaged files would only repeat our message in other words.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.gui.imageio.warning=false\nqt.gui.icc.warning=false"));
    QGuiApplication::setApplicationName(QStringLiteral("lustrava-render"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUSTRAVA_VERSION));

    QTextStream out(stdout), err(stderr);
    const CliParse parse = parseCliArguments(QGuiApplication::arguments().mid(1));
    if (!parse.ok()) {
        err << "lustrava-render: " << parse.error << "\nTry 'lustrava-render --help'.\n";
        return 2;
    }
    const CliOptions &options = parse.options;
    if (options.help) {
        out << cliUsage();
        return 0;
    }
    if (options.version) {
        out << "lustrava-render " << LUSTRAVA_VERSION << "\n";
        return 0;
    }

    if (options.useStoredSettings) {
        // A damaged file gives what it can, with a warning; one that was not read at all stops the run.
        if (const SettingsStore stored; !stored.readStatus()) {
            err << "lustrava-render: " << stored.readStatus().reason() << "\n";
            if (stored.refused())
                return 2;
        }
    }
    const FixedEnvironment env = environmentFor(options);
    const bool progress = isatty(STDERR_FILENO) && options.inputs.size() > 1;
    // Taking an index from next is atomic, so no two threads render the same input.
    std::atomic<int> next { 0 }, done { 0 }, failed { 0 };
    std::mutex printing;
    auto worker = [&] {
        for (int i = next++; i < options.inputs.size(); i = next++) {
            const QString &input = options.inputs[i];
            const QString output = options.output.isEmpty()
                ? outputPathInDirectory(input, options.directory, options.format)
                : options.output;
            QString error;
            const bool ok = renderOne(input, output, options.format, env, &error);
            // Locked only after the render, so pictures are rendered in parallel while the reports
            // take turns; a QTextStream must not be written by two threads at once.
            std::lock_guard lock(printing);
            if (!ok) {
                ++failed;
                // Wipes the progress line, so that the message does not run into "3/10 rendered".
                if (progress)
                    err << "\r\033[K";
                err << "lustrava-render: " << input << ": " << error << "\n";
            }
            ++done;
            if (progress)
                err << "\r" << done << "/" << options.inputs.size() << " rendered"
                    << (done == options.inputs.size() ? "\n" : "");
            err.flush();
        }
    };
    // Eight jobs for three inputs make three threads: two in the pool and this one, which works as
    // well.
    const int threads = std::max(1, std::min<int>(options.jobs, int(options.inputs.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool)
        t.join();
    return failed > 0 ? 1 : 0;
}

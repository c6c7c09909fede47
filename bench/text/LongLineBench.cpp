// One long line of 48-point text imaged as the "Image Text" button does it: the time from the press to
// the new picture, the picture's size and the memory the process needed on the way. Lines beyond the
// page bound are refused with a message; their figures show how quickly.
#include "app/MainInterface.h"

#include "platform/Image.h"
#include "sources/PageCapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace lustrava;

namespace {

// The process's resident memory (current, or its peak since the last reset), in bytes.
qint64 residentBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// Starts a new peak of resident memory from what is resident now.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString longLine(int characters)
{
    const QString words = QStringLiteral("Lustrava gives every line of text a glossy reflection. ");
    QString line;
    while (line.size() < characters)
        line += words;
    line.truncate(characters);
    return line;
}

void imageLongLine(benchmark::State &state)
{
    QTemporaryDir dir, temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    MainInterface ui = loadMainInterface(dir.filePath(QStringLiteral("lustrava.conf")));
    ui.window->resize(1100, 760);
    ui.window->show();
    QApplication::processEvents();
    ui.controller->applicationWillFinishLaunching();
    QTextEdit &text = *ui.controller->textView;
    text.selectAll();
    text.insertPlainText(longLine(int(state.range(0))));

    qint64 peak = 0, baseline = 0, width = 0, height = 0, refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &name : QDir(temp.path()).entryList(QDir::Files))
            QDir(temp.path()).remove(name);
        const ImageRef before = ui.controller->model.image;
        QApplication::processEvents();
        baseline = residentBytes("VmRSS:");
        resetPeakMemory();
        state.ResumeTiming();

        ui.controller->imageText();

        state.PauseTiming();
        peak = std::max(peak, residentBytes("VmHWM:") - baseline);
        const QList<QMessageBox *> alerts = ui.window->findChildren<QMessageBox *>();
        refused = alerts.isEmpty() ? 0 : 1;
        qDeleteAll(alerts);
        if (ui.controller->model.image && ui.controller->model.image != before) {
            const QSize pixels = ui.controller->model.image->bitmapForDrawing().image().size();
            width = pixels.width();
            height = pixels.height();
        }
        state.ResumeTiming();
    }
    state.counters["width_px"] = double(width);
    state.counters["height_px"] = double(height);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    state.counters["refused"] = double(refused);
    ui.controller.reset();
    ui.window.reset();
}

} // namespace

BENCHMARK(imageLongLine)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

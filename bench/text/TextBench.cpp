// Text imaging as the "Image Text" button runs it, from the press to the new preview drawn, for two
// lines of 48-point text; and the used rectangle of a full 4000 x 1000 page.
#include "app/MainInterface.h"

#include "adapters/viewer/ImageView.h"
#include "sources/ColorKeying.h"
#include "sources/ContentTrimming.h"
#include "sources/StyledTextHTML.h"
#include "sources/TextMeasure.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace lustrava;

namespace {

// The window after start-up with two lines of the sample text, its timer stopped; imaging writes into
// a temporary folder of its own.
struct Launched
{
    QTemporaryDir dir;
    QTemporaryDir temp;
    MainInterface ui;
    QPixmap screen;

    Launched()
    {
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        ui = loadMainInterface(dir.filePath(QStringLiteral("lustrava.conf")));
        ui.window->resize(1100, 760);
        ui.window->show();
        QApplication::processEvents();
        ui.controller->applicationWillFinishLaunching();
        ui.controller->shouldChangeTextInRanges(ui.controller->textView, {}, {});
        QTextEdit &text = *ui.controller->textView;
        text.moveCursor(QTextCursor::End);
        text.insertPlainText(QStringLiteral("\nand a second line"));
        screen = QPixmap(ui.controller->resultView->viewport()->size());
    }

    void clearTemp()
    {
        QDir folder(temp.path());
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
    }
};

std::unique_ptr<Launched> instance;

Launched &launched()
{
    if (!instance)
        instance = std::make_unique<Launched>();
    return *instance;
}

void imageTextToPreview(benchmark::State &state)
{
    Launched &app = launched();
    int runs = 0;
    for (auto _ : state) {
        app.ui.controller->imageText();
        app.ui.controller->resultView->viewport()->render(&app.screen);
        if (++runs % 50 == 0) {
            state.PauseTiming();
            app.clearTemp();
            state.ResumeTiming();
        }
    }
    app.clearTemp();
}

void htmlMessage(benchmark::State &state)
{
    Launched &app = launched();
    for (auto _ : state) {
        CGSize size = fallbackTextSize;
        benchmark::DoNotOptimize(app.ui.controller->getHTMLMessage(UTF8StringEncoding, &size));
    }
}

// The page capture alone: load, draw, key, write, trim and rewrite.
void capturePage(benchmark::State &state)
{
    Launched &app = launched();
    CGSize size = fallbackTextSize;
    const QString html = app.ui.controller->getHTMLMessage(UTF8StringEncoding, &size).value_or(QString());
    const QString page = app.dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    file.open(QIODevice::WriteOnly);
    file.write(html.toUtf8());
    file.close();
    int runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app.ui.controller->imageURL(QStringLiteral("file://") + page, size));
        if (++runs % 50 == 0) {
            state.PauseTiming();
            app.clearTemp();
            state.ResumeTiming();
        }
    }
    app.clearTemp();
}

// A keyed page as capture leaves it: transparent background in the page colour, ink in its middle.
Bitmap keyedPage(int w, int h, bool ink)
{
    QImage page(w, h, QImage::Format_RGBA8888_Premultiplied);
    page.fill(Qt::white);
    if (ink)
        for (int y = h / 3; y < 2 * h / 3; ++y)
            for (int x = w / 4; x < 3 * w / 4; x += 3)
                std::fill_n(page.scanLine(y) + x * 4, 3, uchar((x + y) & 0x7f));
    return keyReferenceColor(Bitmap(page));
}

void usedRectOfPage(benchmark::State &state)
{
    const ImageRef page = Image::initWithBitmap(keyedPage(4000, 1000, state.range(0) != 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(NSImageExtensions::usedRect(*page, 10));
}

void keyPage(benchmark::State &state)
{
    QImage page(4000, 1000, QImage::Format_RGBA8888_Premultiplied);
    page.fill(Qt::white);
    const Bitmap bitmap(page);
    for (auto _ : state)
        benchmark::DoNotOptimize(keyReferenceColor(bitmap).bits());
}

} // namespace

BENCHMARK(imageTextToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(capturePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(htmlMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
// 1: ink in the middle half; 0: a page without content, every pixel scanned.
BENCHMARK(usedRectOfPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] { instance.reset(); });
}

// One preview rebuild as a slider step makes it: a 1600 x 1000 picture in a viewer of that visible
// size, the composite, its fit into the viewer, and the viewer drawing it. Also the parts alone.
#include "app/MainInterface.h"

#include "adapters/viewer/ImageView.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QApplication>
#include <QLayout>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace lustrava;

namespace {

// The application's window with the picture loaded, as after choosing it.
struct Launched
{
    QTemporaryDir dir;
    MainInterface ui;
    QPixmap screen;

    Launched()
    {
        ui = loadMainInterface(dir.filePath(QStringLiteral("lustrava.conf")));
        ui.window->resize(2200, 1300);
        ui.window->show();
        ImageView &viewer = *ui.controller->resultView;
        const QSize extra = viewer.size() - viewer.visibleRect().size().toSize();
        viewer.setFixedSize(QSize(1600, 1000) + extra);
        ui.window->layout()->activate();
        QApplication::processEvents();
        ui.controller->model.image = Image::initWithBitmap(bench::photoLikeBitmap(1600, 1000));
        ui.controller->loadImage();
        screen = QPixmap(viewer.viewport()->size());
    }

    void draw() { ui.controller->resultView->viewport()->render(&screen); }
};

std::unique_ptr<Launched> instance;

Launched &launched()
{
    if (!instance)
        instance = std::make_unique<Launched>();
    return *instance;
}

void rebuildAndDraw(benchmark::State &state)
{
    Launched &app = launched();
    for (auto _ : state) {
        app.ui.controller->sliderChanged();
        app.draw();
    }
}

void rebuildOnly(benchmark::State &state)
{
    Launched &app = launched();
    for (auto _ : state)
        app.ui.controller->sliderChanged();
}

void showInViewer(benchmark::State &state)
{
    Launched &app = launched();
    app.ui.controller->sliderChanged();
    // Two pictures in turn, so that each showing brings pixels the viewer has not prepared yet.
    const Bitmap shown = app.ui.controller->resultView->image();
    const Bitmap pictures[] = { Bitmap(shown.image().copy()), Bitmap(shown.image().copy()) };
    int next = 0;
    for (auto _ : state) {
        app.ui.controller->resultView->setImage(pictures[next]);
        next = 1 - next;
        app.ui.controller->resultView->zoomImageToFit();
        app.draw();
    }
}

void compositeOnly(benchmark::State &state)
{
    Launched &app = launched();
    const Bitmap bitmap = getCGImageRef(*app.ui.controller->model.scaledImage);
    for (auto _ : state)
        benchmark::DoNotOptimize(reflectedImage(bitmap, app.ui.controller->environment()).bits());
}

void fitIntoViewer(benchmark::State &state)
{
    Launched &app = launched();
    const Bitmap composite = reflectedImage(getCGImageRef(*app.ui.controller->model.scaledImage),
                                            app.ui.controller->environment());
    const QRectF visible = app.ui.controller->resultView->visibleRect();
    for (auto _ : state) {
        const ImageRef wrapped = CreateImageWithBitmap(composite);
        const ImageRef scaled
            = imageByScalingProportionallyToSize(*wrapped, FitSizeInRect(wrapped->size(), visible));
        benchmark::DoNotOptimize(getCGImageRef(*scaled).bits());
    }
}

} // namespace

BENCHMARK(rebuildAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rebuildOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(showInViewer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compositeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fitIntoViewer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] { instance.reset(); });
}

// One preview rebuild as a slider step makes it: a 1600 x 1000 picture in a viewer of that visible
// size, the composite, its fit into the viewer, and the viewer drawing it. Also the parts alone.
// Argument 0: the default settings; 1: spread 10, height 60, tilt 35. The CPU column is the whole
// process's: most of a rebuild runs on the pool's threads, which the calling thread's clock misses.
#include "app/MainInterface.h"
#include "app/PresetPanel.h"
#include "app/SettingValues.h"

#include "adapters/viewer/ImageView.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPixmap>
#include <QSlider>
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

    // Moves the sliders as the user would; each move rebuilds once.
    void useSettings(int which)
    {
        const bool tilted = which == 1;
        ui.window->ui.perspectiveWidthSlider->setValue(sliderPosition(tilted ? 10 : 0));
        ui.window->ui.perspectiveHeightSlider->setValue(sliderPosition(tilted ? 60 : 100));
        ui.window->ui.imagePerspectiveSlider->setValue(sliderPosition(tilted ? 35 : 50));
        QApplication::processEvents();
    }
};

std::unique_ptr<Launched> instance;

Launched &launched(const benchmark::State &state)
{
    if (!instance)
        instance = std::make_unique<Launched>();
    instance->useSettings(int(state.range(0)));
    return *instance;
}

// One step, out of line so that a profiler can collect it alone: the window's set-up in launched(),
// which the first benchmark of a run pays for, costs as much as a dozen steps or more.
[[gnu::noinline]] void rebuildAndDrawStep(Launched &app)
{
    app.ui.controller->sliderChanged();
    app.draw();
}

void rebuildAndDraw(benchmark::State &state)
{
    Launched &app = launched(state);
    for (auto _ : state)
        rebuildAndDrawStep(app);
}

// The same through the window's own painting, as the screen gets it: the loop's turn paints what the
// rebuild marked as changed into the window's backing store and flushes that.
void rebuildAndShow(benchmark::State &state)
{
    Launched &app = launched(state);
    for (auto _ : state) {
        app.ui.controller->sliderChanged();
        QApplication::processEvents();
    }
}

void rebuildOnly(benchmark::State &state)
{
    Launched &app = launched(state);
    for (auto _ : state)
        app.ui.controller->sliderChanged();
}

void showInViewer(benchmark::State &state)
{
    Launched &app = launched(state);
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

// Before and after: backslash pressed on the viewer, the picture alone drawn, the key released and the
// composite drawn again; nothing is rebuilt. Against rebuildAndDraw.
void beforeAndAfter(benchmark::State &state)
{
    Launched &app = launched(state);
    ImageView &viewer = *app.ui.controller->resultView;
    app.ui.window->activateWindow();
    viewer.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const auto send = [&viewer](QEvent::Type type) {
        QKeyEvent key(type, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"));
        QApplication::sendEvent(&viewer, &key);
    };
    send(QEvent::KeyPress);
    const bool shown = viewer.showsOnlyPart();
    send(QEvent::KeyRelease);
    if (!shown) {
        state.SkipWithError("the key did not reach the viewer");
        return;
    }
    for (auto _ : state) {
        for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            send(type);
            app.draw();
        }
    }
}

// Ten key steps on a slider between two turns of the event loop, as a held key or a quick drag
// delivers them: the steps share one rebuild.
void tenSliderSteps(benchmark::State &state)
{
    Launched &app = launched(state);
    QSlider *slider = app.ui.window->ui.gradientSlider;
    int direction = 1;
    for (auto _ : state) {
        const int key = direction > 0 ? Qt::Key_Up : Qt::Key_Down;
        direction = -direction;
        for (int i = 0; i < 10; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(slider, &press);
        }
        QApplication::processEvents();
        app.draw();
    }
}

void compositeOnly(benchmark::State &state)
{
    Launched &app = launched(state);
    const Bitmap bitmap = getCGImageRef(*app.ui.controller->model.scaledImage);
    for (auto _ : state)
        benchmark::DoNotOptimize(reflectedImage(bitmap, app.ui.controller->environment()).bits());
}

void fitIntoViewer(benchmark::State &state)
{
    Launched &app = launched(state);
    const Bitmap composite = reflectedImage(getCGImageRef(*app.ui.controller->model.scaledImage),
                                            app.ui.controller->environment());
    const QRectF visible = app.ui.controller->resultView->visibleRect();
    state.counters["width"] = composite.width();
    state.counters["height"] = composite.height();
    for (auto _ : state) {
        const ImageRef wrapped = CreateImageWithBitmap(composite);
        const ImageRef scaled
            = imageByScalingProportionallyToSize(*wrapped, FitSizeInRect(wrapped->size(), visible));
        benchmark::DoNotOptimize(getCGImageRef(*scaled).bits());
    }
}

// A new picture's preset thumbnails, made on the window's thread: every preset's composite at
// thumbnail size, from the preview-size copy.
void presetThumbnails(benchmark::State &state)
{
    Launched &app = launched(state);
    PresetPanel &panel = *app.ui.controller->presetPanel();
    for (auto _ : state) {
        // The panel remakes them only for another picture.
        const ImageRef another = Image::initWithSize(QSizeF(1, 1));
        panel.showPicture(another, app.ui.controller->model.scaledImage);
    }
}

} // namespace

BENCHMARK(presetThumbnails)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rebuildAndDraw)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(rebuildAndShow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(rebuildOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(showInViewer)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(beforeAndAfter)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(tenSliderSteps)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(compositeOnly)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(fitIntoViewer)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] { instance.reset(); });
}

#include "SoakDriver.h"

#include "adapters/viewer/ImageView.h"
#include "app/MainInterface.h"
#include "app/MainWindow.h"
#include "app/VorlaneDesktopController.h"
#include "platform/Parallel.h"
#include "platform/PictureWriter.h"
#include "platform/SettingsStore.h"
#include "render/ReflectionSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QThread>
#include <QThreadPool>

#include <malloc.h>
#include <random>
#include <unistd.h>

namespace lustrava {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 heapBytesInUse()
{
    // Summed over every arena: the chunks in use plus the blocks mapped on their own (large pixel
    // buffers).
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

int openFileCount()
{
    // Each of Qt's pool threads keeps an eventfd while it lives, and a loaded machine starts more of them
    // for a while: they are let go first, so that only descriptors the program holds are counted.
    QThreadPool::globalInstance()->waitForDone();
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

namespace {

// A small picture of each format the open panel offers.
QStringList writePictures(const QString &dir)
{
    QImage picture(320, 200, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x % 256, y, (x * y) % 256, 128 + (x % 128)));
    QStringList paths;
    for (const char *format : { "png", "jpeg", "tiff", "bmp", "jp2" }) {
        const QString path = QDir(dir).filePath(QStringLiteral("soak.") + format);
        if (PictureWriter::writeFile(picture, path, format, {}))
            paths << path;
    }
    return paths;
}

// The same state at both measurements: the first picture at the default settings, so that what the
// window rightly holds (the picture, its preview) has the same size.
void settle(VorlaneDesktopController &controller, const QStringList &pictures)
{
    if (!pictures.isEmpty())
        controller.imagePathChanged(pictures.front());
    controller.model.resultViewBackgroundColor = Color::black();
    controller.reset();
    QApplication::processEvents();
}

} // namespace

SoakResult runSoak(int rebuilds, int loads, const QString &workDir, int warmUp,
                   const std::function<void(VorlaneDesktopController &)> &afterRebuild)
{
    // Every pool thread (and its allocator arena) exists before anything is measured.
    parallelRows(
        parallelism() * 8, [](int, int) { QThread::msleep(2); }, 1);
    SoakResult result;
    const QStringList pictures = writePictures(workDir);
    {
        MainInterface ui = loadMainInterface(QDir(workDir).filePath(QStringLiteral("soak.conf")));
        ui.window->resize(1100, 760);
        ui.window->show();
        QApplication::processEvents();
        VorlaneDesktopController &controller = *ui.controller;
        controller.applicationWillFinishLaunching();

        std::mt19937 rng(42);
        const int loadEvery = loads > 0 ? std::max(1, rebuilds / loads) : 0;
        for (int i = 0; i < rebuilds; ++i) {
            // Move one slider to a new value, as a drag does, and sometimes the background colour.
            const auto controls = controller.settingControls();
            if (!controls.empty()) {
                const auto &c = controls[size_t(rng() % controls.size())];
                if (c.slider)
                    c.slider->setValue(
                        c.slider->minimum()
                        + int(rng() % uint32_t(c.slider->maximum() - c.slider->minimum() + 1)));
            }
            if (i % 7 == 0) {
                controller.model.resultViewBackgroundColor
                    = Color { (rng() % 256) / 255.0, (rng() % 256) / 255.0, (rng() % 256) / 255.0,
                              (rng() % 256) / 255.0 };
                controller.settings().setBool(QStringLiteral("applyBackgroundColor"), rng() % 2);
            }
            controller.sliderChanged(nullptr);
            QApplication::processEvents();
            if (afterRebuild)
                afterRebuild(controller);
            ++result.rebuilds;
            if (loadEvery && i % loadEvery == 0 && result.loads < loads && !pictures.isEmpty()) {
                controller.imagePathChanged(pictures[result.loads % pictures.size()]);
                QApplication::processEvents();
                ++result.loads;
            }
            if (i + 1 == std::min(warmUp, rebuilds)) {
                // One-time set-up (threads, fonts, caches) is done by now.
                settle(controller, pictures);
                result.rssAfterWarmUp = residentBytes();
                result.heapAfterWarmUp = heapBytesInUse();
                result.openFilesBefore = openFileCount();
                result.measuredRebuilds = -(i + 1);
            }
        }
        settle(controller, pictures);
        result.measuredRebuilds += rebuilds;
        const Bitmap shown = controller.resultView->image();
        result.previewBytes = qint64(shown.height()) * shown.bytesPerRow();
        result.rssAtEnd = residentBytes();
        result.heapAtEnd = heapBytesInUse();
        result.openFilesAtEnd = openFileCount();
    }
    return result;
}

} // namespace lustrava

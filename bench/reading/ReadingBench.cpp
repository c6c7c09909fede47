// Opening a large photo to its first preview, as choosing it in the open panel does: the picture
// referenced, fitted into the viewer, scaled, turned into a bitmap and reflected. Also the decodes alone.
#include "platform/Image.h"
#include "platform/PictureIO.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace lustrava;

namespace {

constexpr QSize photoSize(6000, 4000);
// The 3:2 photo fits this rectangle by its height: 4000 to 1000 is a quarter, which makes it 1500
// x 1000.
const QRectF viewerRect(0, 0, 1600, 1000);

// A photo-like JPEG: smooth gradients with fine grain, at a camera's quality.
struct PhotoFile
{
    // Removes the folder and the photo with this object, so the path is good only as long as the
    // object lives.
    QTemporaryDir dir;
    QString path;

    PhotoFile()
    {
        QImage image(photoSize, QImage::Format_RGB888);
        // A fixed seed gives the same grain, and so the same picture, in every run.
        std::mt19937 rng(11);
        for (int y = 0; y < image.height(); ++y) {
            uchar *row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                // One value from 0 to 23 is added to all three channels, so the grain changes
                // brightness rather than hue. At x = 3000, y = 0 red is 100 and blue 140 before
                // the grain; blue alternates between 80 and 140 in diagonal stripes.
                const int grain = int(rng() % 24);
                row[x * 3 + 0] = uchar(std::min(255, x * 200 / image.width() + grain));
                row[x * 3 + 1] = uchar(std::min(255, y * 200 / image.height() + grain));
                row[x * 3 + 2] = uchar(std::min(255, ((x + y) / 40 % 2) * 60 + 80 + grain));
            }
        }
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image))
            qFatal("cannot write the benchmark photo: %s", qPrintable(writer.errorString()));
    }
};

const PhotoFile &photo()
{
    static PhotoFile file;
    return file;
}

// Every iteration starts again from the path, so no image object is carried over from the one
// before.
void openToFirstPreview(benchmark::State &state)
{
    const QString path = photo().path;
    const FixedEnvironment environment = FixedEnvironment::defaults();
    for (auto _ : state) {
        const ImageRef image = Image::initByReferencingFile(path);
        const QSizeF fitted = FitSizeInRect(image->size(), viewerRect);
        const ImageRef scaled = imageByScalingProportionallyToSize(*image, fitted);
        const Bitmap bitmap = getCGImageRef(*scaled);
        const Bitmap composite = reflectedImage(bitmap, environment);
        if (composite.isNull())
            state.SkipWithError("no composite");
        benchmark::DoNotOptimize(composite.bits());
    }
}

void decodeForViewer(benchmark::State &state)
{
    const QString path = photo().path;
    for (auto _ : state) {
        // The size the photo has when fitted into viewerRect, so this is the decode for the viewer
        // without the steps after it.
        const Result<QImage> read = PictureIO::readFile(path, QSize(1500, 1000));
        if (!read.ok())
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(read.value().constBits());
    }
}

void decodeFullSize(benchmark::State &state)
{
    const QString path = photo().path;
    for (auto _ : state) {
        // Without a size the photo is read at its full 6000 x 4000.
        const Result<QImage> read = PictureIO::readFile(path);
        if (!read.ok())
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(read.value().constBits());
    }
}

} // namespace

BENCHMARK(openToFirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeForViewer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Has to be set before the application is constructed, which picks the platform then. A
    // platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Writes the photo before the first benchmark, so a failure to write it ends the program here.
    photo();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Saving and copying the full-size composite of a 6000 x 4000 photo: the composite is built once, then
// encoded and written as a save or a copy does it. Run pinned to two cores for the saving budget:
//   taskset -c 0,1 bench_output --benchmark_repetitions=5
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/Clipboard.h"
#include "output/SaveResult.h"
#include "platform/PngEncoder.h"
#include "render/Compositor.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace lustrava;

namespace {

const Bitmap &picture()
{
    static const Bitmap made = bench::photoLikeBitmap(6000, 4000);
    return made;
}

const Bitmap &composite()
{
    static const Bitmap made = reflectedImage(picture(), FixedEnvironment::defaults());
    return made;
}

void BM_SavePng(benchmark::State &state)
{
    const Bitmap &picture = composite();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    for (auto _ : state) {
        const Status written = writeComposite(picture, path, typePNG, {});
        if (!written)
            state.SkipWithError(written.reason().toUtf8().constData());
    }
    state.counters["pixels"] = double(picture.width()) * picture.height();
}
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond)->UseRealTime();

// What confirming the save panel costs in all: the composite is built, then saved.
void BM_BuildAndSavePng(benchmark::State &state)
{
    const FixedEnvironment environment = FixedEnvironment::defaults();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    for (auto _ : state) {
        const Status written = writeComposite(reflectedImage(picture(), environment), path, typePNG, {});
        if (!written)
            state.SkipWithError(written.reason().toUtf8().constData());
    }
}
BENCHMARK(BM_BuildAndSavePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng(benchmark::State &state)
{
    const Bitmap &picture = composite();
    qsizetype size = 0;
    for (auto _ : state)
        size = PngEncoder::encode(picture.image()).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeClipboardTiff(benchmark::State &state)
{
    const Bitmap &picture = composite();
    qsizetype size = 0;
    for (auto _ : state)
        size = clipboardTIFF(picture).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_EncodeClipboardTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

// Saving and copying the full-size composite of a 6000 x 4000 photo: the composite is built once, then
// encoded and written as a save or a copy does it. Run pinned to two cores for the saving budget:
//   taskset -c 2,3 bench_output --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/Clipboard.h"
#include "output/SaveResult.h"
#include "platform/PngEncoder.h"
#include "render/Compositor.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include "OutputPictures.h"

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
    return bench::photoComposite();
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

// Arg 0: the untilted composite (6000 x 8000); arg 1: tilted 35 (4058 x 10580).
const Bitmap &compositeFor(const benchmark::State &state)
{
    return state.range(0) ? bench::tiltedPhotoComposite() : bench::photoComposite();
}

// Arg 2: the text road's composite, flat letters on a transparent page.
void BM_EncodePng(benchmark::State &state)
{
    const Bitmap &picture = state.range(0) == 2 ? bench::textComposite() : compositeFor(state);
    qsizetype size = 0;
    const bench::CpuClock clock;
    for (auto _ : state)
        size = PngEncoder::encode(picture.image()).valueOr({}).size();
    clock.report(state);
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 2: the text road's composite, transparent around flat letters, where LZW goes along runs of zeros.
void BM_EncodeClipboardTiff(benchmark::State &state)
{
    const Bitmap &picture = state.range(0) == 2 ? bench::textComposite() : compositeFor(state);
    qsizetype size = 0;
    const bench::CpuClock clock;
    for (auto _ : state)
        size = clipboardTIFF(picture).valueOr({}).size();
    clock.report(state);
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_EncodeClipboardTiff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

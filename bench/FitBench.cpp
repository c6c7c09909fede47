// Fitting the composite into the viewer: the axis-aligned resample the live preview runs on every
// rebuild, at the sizes of the default settings and of a tilted reflection.

#include "BenchSupport.h"

#include "render/ImageConversions.h"

#include <benchmark/benchmark.h>

using namespace lustrava;

namespace {

// The composites of a 1600 x 1000 picture at default settings (to 800 x 1000) and at spread 10, height
// 60, tilt 35 (to 613 x 1000), fitted into a 1600 x 1000 viewer.
struct FitCase
{
    int width, height;
};

constexpr FitCase cases[] = { { 1600, 2000 }, { 1298, 2117 } };

void fitComposite(benchmark::State &state)
{
    const FitCase &c = cases[state.range(0)];
    const Bitmap composite = bench::photoLikeBitmap(c.width, c.height);
    const ImageRef wrapped = CreateImageWithBitmap(composite);
    const QSizeF fitted = FitSizeInRect(wrapped->size(), QRectF(0, 0, 1600, 1000));
    for (auto _ : state) {
        const ImageRef scaled = imageByScalingProportionallyToSize(*wrapped, fitted);
        benchmark::DoNotOptimize(getCGImageRef(*scaled).bits());
    }
    state.counters["width"] = fitted.width();
    state.counters["height"] = fitted.height();
}

} // namespace

BENCHMARK(fitComposite)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

// The composite at preview size (1600 x 1000) and full size (6000 x 4000), with the default settings and
// with spread 10, height 60, tilt 35. Decoding and encoding are not part of it.
#include "render/Compositor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace lustrava;

namespace {

FixedEnvironment settings(bool tilted)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    if (tilted) {
        env.setFloat("perspectiveWidth", 10);
        env.setFloat("perspectiveHeight", 60);
        env.setTiltSlider(35);
    }
    return env;
}

void composite(benchmark::State &state, int w, int h, bool tilted)
{
    static std::map<std::pair<int, int>, Bitmap> pictures;
    auto &picture = pictures[{ w, h }];
    if (picture.isNull())
        picture = bench::photoLikeBitmap(w, h);
    const FixedEnvironment env = settings(tilted);
    for (auto _ : state) {
        Bitmap out = reflectedImage(picture, env);
        benchmark::DoNotOptimize(out.bits());
        if (out.isNull())
            state.SkipWithError("no composite");
    }
    state.counters["Mpx/s"]
        = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(composite, preview_default, 1600, 1000, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(composite, preview_spread10_height60_tilt35, 1600, 1000, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(composite, full_default, 6000, 4000, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(composite, full_spread10_height60_tilt35, 6000, 4000, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

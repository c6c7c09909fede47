// The composite at preview size (1600 x 1000) and full size (6000 x 4000), with the default settings and
// with spread 10, height 60, tilt 35, and at full size with the default settings but tilt 35. Decoding and
// encoding are not part of it. The CPU column is the whole process's (every thread's), which varies less than
// wall time on a busy machine; "extra MB" is the peak resident memory beyond the input picture and the output
// composite.
#include "render/Compositor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <fstream>
#include <string>

using namespace lustrava;

namespace {

enum class Look {
    Default,
    SpreadHeightTilt, // spread 10, height 60, tilt 35
    Tilt, // default settings but the tilt slider at 35
};

FixedEnvironment settings(Look look)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    if (look == Look::SpreadHeightTilt) {
        env.setFloat("perspectiveWidth", 10);
        env.setFloat("perspectiveHeight", 60);
    }
    if (look != Look::Default)
        env.setTiltSlider(35);
    return env;
}

// The process's resident memory now and at its peak since the peak was last reset, in bytes.
qint64 statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void composite(benchmark::State &state, int w, int h, Look look)
{
    static std::map<std::pair<int, int>, Bitmap> pictures;
    auto &picture = pictures[{ w, h }];
    if (picture.isNull())
        picture = bench::photoLikeBitmap(w, h);
    const FixedEnvironment env = settings(look);
    double extra = 0;
    for (auto _ : state) {
        const qint64 before = statusBytes("VmRSS:");
        resetPeak();
        Bitmap out = reflectedImage(picture, env);
        benchmark::DoNotOptimize(out.bits());
        if (out.isNull())
            state.SkipWithError("no composite");
        extra = std::max(extra, double(statusBytes("VmHWM:") - before - out.byteCount()) / 1e6);
    }
    state.counters["extra MB"] = extra;
    state.counters["Mpx/s"]
        = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(composite, preview_default, 1600, 1000, Look::Default)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(composite, preview_spread10_height60_tilt35, 1600, 1000, Look::SpreadHeightTilt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(composite, full_default, 6000, 4000, Look::Default)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(composite, full_spread10_height60_tilt35, 6000, 4000, Look::SpreadHeightTilt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_CAPTURE(composite, full_tilt35, 6000, 4000, Look::Tilt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}

#pragma once

// What the benchmark programs share: a photo-like test picture and a main that runs them inside a
// Qt application, offscreen, with the user's settings out of reach.

#include "platform/Bitmap.h"

#include <QApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace lustrava::bench {

// Smooth shading with fine grain, opaque, so it resamples and compresses about as a photo does.
inline Bitmap photoLikeBitmap(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 rng(11);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double s = std::sin(x / 233.0 + y / 377.0) + std::sin(x * 0.0071 - y * 0.0113) * 0.5;
            const int grain = int(rng() % 9) - 4;
            row[x * 4 + 0] = uchar(std::clamp(int(120 + 70 * s) + grain, 0, 255));
            row[x * 4 + 1] = uchar(std::clamp(int(100 + 50 * std::cos(y / 291.0)) + grain, 0, 255));
            row[x * 4 + 2] = uchar(std::clamp(int(90 + 60 * s * std::cos(x / 517.0)) + grain, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return Bitmap(image);
}

// Runs the registered benchmarks; beforeQuit lets go of what must die before the application.
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeQuit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeQuit)
        beforeQuit();
    return 0;
}

} // namespace lustrava::bench

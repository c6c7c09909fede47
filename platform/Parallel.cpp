/*
 * Cuts a row count into contiguous bands, runs them on Qt's global thread pool and blocks until
 * they are done.
 */
#include "Parallel.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace lustrava {

int parallelism()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

namespace {

// Work already running on the pool runs nested loops inline rather than waiting on the pool it occupies.
thread_local bool insidePool = false;

} // namespace

void parallelRows(int count, const std::function<void(int, int)> &body, int minRowsPerBand)
{
    if (count <= 0)
        return;
    const int threads = parallelism();
    // For 1000 rows, a minimum of 16 and 8 threads, 1000 / 16 = 62 is capped at 32 bands.
    const int bands = std::clamp(count / std::max(1, minRowsPerBand), 1, threads * 4);
    if (bands <= 1 || threads <= 1 || insidePool) {
        body(0, count);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(bands);
    // Neighbours share an edge, so no row is lost: 10 rows in 3 bands give [0,3), [3,6), [6,10).
    for (int b = 0; b < bands; ++b)
        ranges.emplace_back(int(qint64(count) * b / bands), int(qint64(count) * (b + 1) / bands));
    QtConcurrent::blockingMap(ranges, [&body](const std::pair<int, int> &r) {
        // Threads outlive the band; a flag left set would force their later loops inline.
        const bool outer = insidePool;
        insidePool = true;
        body(r.first, r.second);
        insidePool = outer;
    });
}

} // namespace lustrava

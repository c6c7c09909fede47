#pragma once

#include <functional>

namespace lustrava {

// Runs body(begin, end) over [0, count) in contiguous bands on the shared thread pool and waits.
// Callers give each row work that depends only on the row, so the result never depends on the
// number of threads. Small jobs run inline.
void parallelRows(int count, const std::function<void(int begin, int end)> &body, int minRowsPerBand = 16);

// The number of bands parallelRows splits into at most (the pool's thread count).
int parallelism();

} // namespace lustrava

#pragma once

#include <functional>

namespace lustrava {

// Runs body(begin, end) over [0, count) in contiguous bands and waits until every band is done.
// Callers give each row work that depends only on the row, so the result never depends on the
// number of threads. The calling thread takes bands too, from the same counter as the workers, so
// every band is done whether or not a worker thread could be started: a machine out of threads (a
// process limit, an address space too small for another stack) gets the same bytes on one thread,
// never a wait. Small jobs, and calls from inside a band, run inline on the calling thread. An
// exception thrown by body stops the handing out of bands and is rethrown here once the bands
// already taken are done.
void parallelRows(int count, const std::function<void(int begin, int end)> &body, int minRowsPerBand = 16);

// The number of threads parallelRows shares work between at most: the shared thread count
// (QThreadPool's global maxThreadCount, which tests lower), or 1 inside a band, where it runs inline.
int parallelism();

} // namespace lustrava

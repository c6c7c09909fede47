#pragma once

#include <functional>

namespace lustrava {

// SIGINT and SIGTERM end the run at once: no further input starts, the output being written is
// discarded (its temporary removed, the target as it was), and the process exits with 128 + the
// signal (130, 143). Call before any other thread starts, so that every thread leaves the signals to
// the watcher. lastWords runs on the watcher's thread just before the files are discarded.
void endRunOnInterruption(std::function<void(int signal)> lastWords);

} // namespace lustrava

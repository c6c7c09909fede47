#pragma once

#include "platform/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace lustrava::kernels {

// The PNG row filters of RGBA rows on Highway's targets (the levels from ssse3 up; neon, sve). `cur` and
// `prev` hold n bytes each, preceded by at least 4 readable bytes (the pixel left of the first one).
// Each returns how many bytes it did: all of them, or none at the other levels.

// Adds to cost[f] the sum of the bytes of filter f (none, sub, up, average, Paeth) read as signed
// values' magnitudes, and writes the average filter's bytes to averaged.
size_t filterCosts(Kernels level, const uint8_t *cur, const uint8_t *prev, size_t n, uint64_t cost[5],
                   uint8_t *averaged);

// Writes the bytes of filter `type` (1 sub, 2 up, 3 average, 4 Paeth) to out.
size_t applyFilter(Kernels level, int type, const uint8_t *cur, const uint8_t *prev, size_t n, uint8_t *out);

} // namespace lustrava::kernels

#pragma once

#include "platform/Kernels.h"

#include <cstdint>

namespace lustrava::kernels {

// An exact halving of both axes: each of the `pixels` RGBA output pixels the rounded-up average of the
// rounded-up averages of the two pixels above each other in `upper` and `lower`, left and right.
// Highway's levels only (ssse3 up, neon, sve); returns false, doing nothing, at the others.
bool halveRows(Kernels level, const uint8_t *upper, const uint8_t *lower, uint8_t *out, int pixels);

} // namespace lustrava::kernels

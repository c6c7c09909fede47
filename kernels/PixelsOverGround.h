#pragma once

#include "platform/Kernels.h"

#include <cstdint>

namespace lustrava::kernels {

// Rows of 32-bit pixels for the viewer. A pixel is one little-endian word: ARGB32 (alpha in the top
// byte), or RGBA byte order where a function says so.

// RGBA byte order to ARGB32's: red and blue change places. `in` and `out` may be the same row.
void swapRedBlueRow(Kernels level, const uint32_t *in, uint32_t *out, int width);

// Source-over of premultiplied ARGB32 pixels onto opaque ground pixels, as a painter's byte multiply
// rounds: each ground channel times 255 - alpha as (v + (v >> 8) + 128) >> 8 of v = channel * factor,
// added to the pixel's. From RGBA byte order when `fromRgba` is set. `in` and `out` may be the same row.
void overGroundRow(Kernels level, bool fromRgba, const uint32_t *in, uint32_t *out, int width,
                   const uint32_t *ground);

} // namespace lustrava::kernels

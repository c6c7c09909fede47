#pragma once

// The plain kernels behind Resample.h: one output pixel at a time, straight from the rules in
// docs/rounding.md, sharing no tables or helpers with the fast forms. Internal to the platform layer.

#include "Resample.h"

namespace lustrava::plain {

Bitmap resampleAxisAligned(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target);
Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target);

} // namespace lustrava::plain

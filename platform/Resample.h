#pragma once

#include "Bitmap.h"
#include "Homography.h"

#include <optional>
#include <vector>

namespace lustrava {

// Where the rendered pixels lie: a Wr x Hr bitmap whose lower-left corner is at (x0, y0) of the plane.
// Pixel (i, j), j counted from the top row, has its centre at (x0 + i + 0.5, y0 + Hr - j - 0.5).
struct RenderTarget
{
    double x0 = 0;
    double y0 = 0;
    int width = 0;
    int height = 0;
};

// How the kernels run. Plain runs the straightforward single-threaded statement of the arithmetic,
// which the fast path must match byte for byte; it exists for the tests.
enum class KernelMode { Fast, Plain };

// Resamples a result-layout source (extent (0, 0, w, h)) through an axis-aligned mapping from the
// target's plane to the source's: box filter along an axis that shrinks, linear along one that grows,
// a plain copy where pixel centres land on pixel centres. Transparent outside the source's extent.
Bitmap resampleAxisAligned(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target,
                           KernelMode mode = KernelMode::Fast);

// When rendering through the mapping only picks whole source rows (a flip or shift, no scaling), the
// source rows that make up the target, top first; none otherwise. Lets callers skip the copy.
std::optional<std::vector<const uchar *>>
rowPermutation(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target);

// Bilinear resampling through any projective mapping from the target's plane to the source's; samples
// outside the source are transparent, which gives the warped figure a soft one-pixel edge.
Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target,
                      KernelMode mode = KernelMode::Fast);

} // namespace lustrava

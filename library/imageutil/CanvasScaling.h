#pragma once

#include "platform/geometry/Geometry.h"

#include "platform/Image.h"

namespace lustrava::NSImageExtensions {

// A new image of the size with the picture fitted in, centred, drawn with its alpha (copy) at low
// interpolation; transparent margins where the proportions differ. The picture keeps the fitted size
// afterwards (and scales its representations when resized). The factor is the smaller of the two
// axis ratios, each rounded to a 32-bit float. None, leaving the picture as it was, when either size
// has no area or drawing fails.
ImageRef scaleImageToSize(Image &image, CGSize size);
// scaleImageToSize of the picture's size times the factor.
ImageRef scaleImage(Image &image, float factor);

} // namespace lustrava::NSImageExtensions

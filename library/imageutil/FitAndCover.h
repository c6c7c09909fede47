#pragma once

#include "platform/geometry/AspectScaling.h"

#include "platform/Image.h"

#include <cstdint>

namespace lustrava::NSImageExtensions {

// The size rules applied to the image's own size.
CGSize scaledSizeToFitSize(const Image &image, CGSize box);
CGSize scaledSizeToCoverSize(const Image &image, CGSize box);

// Where cover puts a picture of size scaled on a canvas of size target, by the platform's image
// alignment code: 0 centre, 1 top, 2 top left, 3 top right, 4 left, 5 bottom, 6 bottom left,
// 7 bottom right, 8 right; larger codes count as 6.
CGPoint coverOrigin(uint64_t align, CGSize scaled, CGSize target);

// A new image of the requested size with the whole picture fitted into it, centred; the rest stays
// transparent. With box the picture is backed white and framed black. Interpolation is the platform's
// quality code (3 high). None, with "Couldn't scale image ..." in the system log, when drawing fails.
ImageRef scaledImageToFitSize(const Image &image, CGSize size, uint64_t interpolation = 3, bool box = false);

// A new image of the requested size filled by the picture; the overhang is cut off and align says
// which part stays. With box a black band of half a line runs along the border. None, with
// "Couldn't scale image ..." in the system log, when drawing fails.
ImageRef scaledImageToCoverSize(const Image &image, CGSize size, uint64_t interpolation = 3, bool box = false,
                                uint64_t align = 0);

} // namespace lustrava::NSImageExtensions

#pragma once

#include "platform/Color.h"
#include "platform/Image.h"

#include <optional>

namespace lustrava::NSImageExtensions {

// The mean of the pixels' red, green and blue bytes of the image's default representation, each
// (sum / count) / 256 in 32-bit floats, alpha 1.0: white gives 0.99609375. Packed 8-bit RGB is read
// as it is; other layouts through premultiplied RGBA (the picture over black). Only the bitmap's own
// pixels are read. None when there is no bitmap or it has no pixels.
std::optional<Color> averageColor(const Image &image);

} // namespace lustrava::NSImageExtensions

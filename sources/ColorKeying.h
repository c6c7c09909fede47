#pragma once

#include "platform/Bitmap.h"
#include "platform/FilterImage.h"

namespace lustrava {

// The bitmap with its background made transparent: every pixel whose red, green and blue equal the
// top-left pixel's exactly (alpha is not compared) gets alpha 0 and the top-left pixel's colour bytes;
// every other pixel is copied unchanged. Result layout in and out; none for a bitmap without pixels.
Bitmap keyReferenceColor(const Bitmap &bitmap);

// The image rendered (CreateRenderedImage) and keyed as above, wrapped again; none when it cannot be
// rendered or the pixels cannot be made.
FilterImage CreateColorKeyedImage(const FilterImage &image);

} // namespace lustrava

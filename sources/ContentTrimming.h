#pragma once

#include "platform/geometry/Geometry.h"

#include "platform/Bitmap.h"
#include "platform/Image.h"

#include <stdexcept>

namespace lustrava {

// Raised when a picture cannot be redrawn at the size asked for: the size is not positive (a trim of a
// picture without content) or too large, or the picture has no pixels.
class TrimError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The used rectangle of a bitmap: the bounds of every pixel farther than tolerance from the top-left
// pixel (Euclidean over red, green, blue and alpha), in pixels with the origin at the bottom-left.
// Without such a pixel: (W, H - 1, 1 - W, 1 - H).
CGRect usedRectOfBitmap(const Bitmap &bitmap, int tolerance);

namespace NSImageExtensions {

// usedRectOfBitmap of the picture's first bitmap. Raises TrimError when the picture has no pixels.
CGRect usedRect(const Image &image, int tolerance);

// A new picture: the picture (cut to its used rectangle when trim is true) drawn to fit inside size, or
// to cover it when expand is true; it is scaled only when it is larger than size or scaleUp is true,
// and otherwise drawn at its own size. Raises TrimError when the drawn size is not positive.
ImageRef scaleImageToSize(const Image &image, CGSize size, bool trim, int tolerance, bool expand,
                          bool scaleUp);

} // namespace NSImageExtensions

} // namespace lustrava

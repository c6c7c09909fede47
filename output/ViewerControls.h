#pragma once

#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <QString>

namespace lustrava {

// The colour as "#" and two upper-case hexadecimal digits each for red, green and blue: each
// component as a 32-bit float times 255, truncated. Alpha is left out; components outside 0 to 1
// still give two digits.
QString backgroundColorString(const Color &color);

// A new bitmap of that size with the image stretched into it, in the image's own pixel format;
// none when the size is not positive, too large, or the format cannot be drawn into (indexed, 1-bit).
Bitmap resizeCGImage(const Bitmap &image, int toWidth, int andHeight);
// The same at that height, the width in proportion: computed in 32-bit floats and truncated.
Bitmap resizeCGImage(const Bitmap &image, int toHeight);

} // namespace lustrava

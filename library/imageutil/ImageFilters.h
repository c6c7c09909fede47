#pragma once

#include "platform/Filter.h"
#include "platform/FilterImage.h"
#include "platform/Image.h"

namespace lustrava {

// The picture as its TIFF encoding holds it, read back as a filter image: where every filter operation
// on a platform image starts. None when the image gives no readable TIFF data.
FilterImage filterImageFromTIFF(const Image &image);

// The filter image's whole extent, truncated to whole pixels, with its lower-left corner at the bitmap's
// lower-left corner; none when it has no whole pixel or is too large to make.
Bitmap renderExtent(const FilterImage &image);

namespace NSImageExtensions {

// A new image whose only representation is the filter image rendered over its extent; its size is the
// extent's size. None when the filter image is none or has no whole pixel to render.
ImageRef imageWithCIImage(const FilterImage &image);
// The filter's "outputImage" as a new image; none when there is no output.
ImageRef imageWithCIFilter(const Filter &filter);
// The filter of that name, at its defaults, run over the picture; none when no filter has the name
// or it gives no output.
ImageRef imageWithCIFilter(const Image &image, const QString &filterName);

// The angle in radians that "CIHueAdjust" turns by for a hue in turns, through 32-bit floats:
// fmodf(hue + 1, 1) doubled, times pi.
float hueAdjustAngle(float hue);
// The picture with its hue turned (1.0 a full turn) and its saturation set (0 grey, 1 unchanged).
ImageRef imageByAdjustingHue(const Image &image, float hue, float saturation = 1.0f);

// The picture with every pixel's alpha (and, premultiplied, its colour) multiplied by alpha, clamped
// to 0..1; 0.5 halves it. None when alpha is not a number or the picture has no pixels.
ImageRef imageWithAlphaComponent(const Image &image, float alpha);

} // namespace NSImageExtensions

} // namespace lustrava

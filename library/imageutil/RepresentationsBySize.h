#pragma once

#include "platform/geometry/Geometry.h"

#include "platform/Image.h"

namespace lustrava::NSImageExtensions {

// Representations returned by pointer stay valid until the image's list changes.

// The first representation of exactly that size, or none.
const ImageRep *representationOfSize(const Image &image, CGSize size);

// The representation that suits drawing at the size: an exact one; else, by the score
// min(W - width, H - height) in 32-bit floats, one that reaches the size with the smallest overshoot,
// or failing that the largest of the smaller ones; else the image's default choice.
const ImageRep *bestRepresentationForSize(const Image &image, CGSize size);

// Sets the image's size to that of the best representation for the size and returns it; 0 x 0 when
// the image has none.
CGSize adjustSizeToDrawAtSize(Image &image, CGSize size);

// Adds a bitmap representation of exactly the size, drawn from the best one with its proportions kept
// and centred (transparent around it). False when one of that size exists already, or when no bitmap
// of that size can be made (no area, too large).
bool createRepresentationOfSize(Image &image, CGSize size);

// Adds 32 x 32 and then 16 x 16 representations (unflipped, not scaled when resized). Always true.
bool createIconRepresentations(Image &image);

// Removes every representation wider and higher than the size (both strictly).
void removeRepresentationsLargerThanSize(Image &image, CGSize size);

// Gives the image a representation of the size, makes it its size and drops larger ones. Always true.
bool shrinkToSize(Image &image, CGSize size);

// A shrunk, unflipped copy; the image itself stays as it was.
ImageRef duplicateOfSize(const Image &image, CGSize size);

} // namespace lustrava::NSImageExtensions

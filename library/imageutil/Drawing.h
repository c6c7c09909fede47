#pragma once

#include "platform/GraphicsContext.h"
#include "platform/Image.h"
#include "platform/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace lustrava {

// Draws into the image between lockFocus and unlockFocus (both always paired). Fails, describing why,
// when the drawing system cannot draw: the image has no area, is too large for its pixels to be made,
// or memory runs out.
Status drawIntoImage(Image &image, const std::function<void(GraphicsContext &)> &draw);

// Draws the whole representation scaled into the rectangle of the current context (source-over).
void drawRepresentation(const ImageRep &rep, const QRectF &rect);

// The platform's interpolation code as the drawing context's quality; codes it does not know are
// handed on as they are.
InterpolationQuality interpolationFromCode(uint64_t code);

} // namespace lustrava

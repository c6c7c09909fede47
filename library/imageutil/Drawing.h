#pragma once

#include "platform/GraphicsContext.h"
#include "platform/Image.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace lustrava {

// Draws into the image between lockFocus and unlockFocus (both always paired). Gives the failure's
// description when the drawing system cannot draw: the image has no area, is too large for its pixels
// to be made, or memory runs out; nothing when the drawing ran.
std::optional<QString> drawIntoImage(Image &image, const std::function<void(GraphicsContext &)> &draw);

// Draws the whole representation scaled into the rectangle of the current context (source-over).
void drawRepresentation(const ImageRep &rep, const QRectF &rect);

// The platform's interpolation code as the drawing context's quality; codes it does not know are
// handed on as they are.
InterpolationQuality interpolationFromCode(uint64_t code);

} // namespace lustrava

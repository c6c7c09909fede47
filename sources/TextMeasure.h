#pragma once

#include "platform/geometry/Geometry.h"

class QTextDocument;

namespace lustrava {

// What the page size starts from when the text cannot be measured: room for a line or two of large
// text, which the capture then trims.
inline constexpr CGSize fallbackTextSize { 400, 100 };

// Stores in size the extent the styled text takes when laid out without a width limit (lines break
// only at its line ends), in points. Leaves size as it was for an empty document or when the layout
// gives no usable extent.
void estimateTextSize(const QTextDocument &document, CGSize &size);

} // namespace lustrava

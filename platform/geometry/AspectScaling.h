#pragma once

#include "Geometry.h"

// The rectangles and sizes with which pictures are scaled: fitting proportions into a box or covering
// it. Ratios pass through 32-bit floats, and those roundings are part of the results.

namespace lustrava {

// The rectangle at the origin with rect's proportions that fits inside target's size (cover false) or
// covers it (cover true). The origins of rect and target play no part.
CGRect AspectScaledRect(bool cover, CGRect rect, CGRect target);
// The same, moved so that its centre lies on target's centre (target's origin counts here).
CGRect AspectScaledRectCentered(bool cover, CGRect rect, CGRect target);
// AspectScaledRect for a given width-to-height ratio.
CGRect AspectScaledRectForRatio(bool cover, float ratio, CGRect target);
// (0, 0, width, height).
CGRect RectWithSize(CGSize size);

namespace NSImageExtensions {

// The largest size with the proportions of size that fits inside box.
CGSize scaledSizeToFitSize(CGSize size, CGSize box);
// The smallest size with the proportions of size that covers box.
CGSize scaledSizeToCoverSize(CGSize size, CGSize box);

} // namespace NSImageExtensions

} // namespace lustrava

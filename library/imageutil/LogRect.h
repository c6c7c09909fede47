#pragma once

#include "platform/geometry/Geometry.h"

namespace lustrava {

// One system-log line "(x,y) (widthxheight)", six decimals each.
void LogRect(CGRect rect);

} // namespace lustrava

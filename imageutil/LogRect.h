#pragma once

#include "Geometry.h"

namespace lustrava {

// One system-log line "(x,y) (widthxheight)", six decimals each.
void LogRect(CGRect rect);

} // namespace lustrava

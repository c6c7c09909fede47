#pragma once

#include "platform/geometry/Geometry.h"

#include <ostream>

// How the tests print geometry records when an expectation fails.

namespace lustrava {

inline void PrintTo(const CGRect &r, std::ostream *os)
{
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

inline void PrintTo(const CGSize &s, std::ostream *os)
{
    *os << "(" << s.width << " x " << s.height << ")";
}

} // namespace lustrava

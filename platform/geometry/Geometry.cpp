/*
 * Tests, moves and combines rectangles. Union and intersection deal with empty rectangles first
 * and then build the result from the outer or inner edges.
 */
#include "Geometry.h"

#include <algorithm>

namespace lustrava {

bool NSIsEmptyRect(const CGRect &r)
{
    // Negated because comparisons with NaN are false, which makes such a size empty.
    return !(r.size.width > 0 && r.size.height > 0);
}

CGRect NSOffsetRect(const CGRect &r, double dx, double dy)
{
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

CGRect NSUnionRect(const CGRect &a, const CGRect &b)
{
    const bool aEmpty = NSIsEmptyRect(a), bEmpty = NSIsEmptyRect(b);
    if (aEmpty && bEmpty)
        return {};
    if (aEmpty)
        return b;
    if (bEmpty)
        return a;
    // Gaps are included: x from 0 to 10 and 20 to 30 gives 0 to 30.
    const double x = std::min(MinX(a), MinX(b)), y = std::min(MinY(a), MinY(b));
    return CGRectMake(x, y, std::max(MaxX(a), MaxX(b)) - x, std::max(MaxY(a), MaxY(b)) - y);
}

CGRect NSIntersectionRect(const CGRect &a, const CGRect &b)
{
    if (NSIsEmptyRect(a) || NSIsEmptyRect(b))
        return {};
    // Rectangles that only touch share no area, hence <=.
    if (MaxX(a) <= MinX(b) || MaxX(b) <= MinX(a) || MaxY(a) <= MinY(b) || MaxY(b) <= MinY(a))
        return {};
    const double x = std::max(MinX(a), MinX(b)), y = std::max(MinY(a), MinY(b));
    return CGRectMake(x, y, std::min(MaxX(a), MaxX(b)) - x, std::min(MaxY(a), MaxY(b)) - y);
}

} // namespace lustrava

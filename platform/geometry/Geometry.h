#pragma once

// The platform's geometry records and rectangle primitives. Every component is a 64-bit float and y
// grows upward, so a rectangle's min-y edge is its bottom edge. No Qt here: the geometry stands alone.

namespace lustrava {

struct CGPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const CGPoint &) const = default;
};

struct CGSize
{
    double width = 0;
    double height = 0;
    bool operator==(const CGSize &) const = default;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect &) const = default;
};

inline constexpr CGRect CGRectMake(double x, double y, double width, double height)
{
    return { { x, y }, { width, height } };
}

inline constexpr double MinX(const CGRect &r)
{
    return r.origin.x;
}
inline constexpr double MinY(const CGRect &r)
{
    return r.origin.y;
}
inline constexpr double MaxX(const CGRect &r)
{
    return r.origin.x + r.size.width;
}
inline constexpr double MaxY(const CGRect &r)
{
    return r.origin.y + r.size.height;
}
inline constexpr double MidX(const CGRect &r)
{
    return r.origin.x + r.size.width * 0.5;
}
inline constexpr double MidY(const CGRect &r)
{
    return r.origin.y + r.size.height * 0.5;
}

// The value rounded to the nearest 32-bit float and widened back: the roundings results pass through.
inline double RoundToFloat(double v)
{
    return double(static_cast<float>(v));
}

// Empty: width or height zero or negative (or not a number).
bool NSIsEmptyRect(const CGRect &r);
// The rectangle moved by (dx, dy); its size stays.
CGRect NSOffsetRect(const CGRect &r, double dx, double dy);
// The smallest rectangle holding both; an empty one plays no part, and two empty ones give zero.
CGRect NSUnionRect(const CGRect &a, const CGRect &b);
// The overlap of the two; the zero rectangle when either is empty or they do not overlap.
CGRect NSIntersectionRect(const CGRect &a, const CGRect &b);

} // namespace lustrava

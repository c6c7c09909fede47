/*
 * Moves, scales and blends rectangles by plain arithmetic on their edges, keeping no state.
 * Aligning goes through AlignmentOffset, which gives the move that one alignment point needs;
 * centring is one case of it, and NearestAlignment compares the lengths of these moves. The
 * remaining functions work out a shift from edge distances or recompute the components, and return
 * a new rectangle.
 */
#include "RectPlacement.h"

#include <cmath>

namespace lustrava {

CGSize AlignmentOffset(RectAlignment alignment, CGRect rect, CGRect bounds)
{
    if (alignment == RectAlignCenter)
        return { MidX(bounds) - MidX(rect), MidY(bounds) - MidY(rect) };
    // Codes outside the corners fail both tests and so use the minimum edges.
    const bool right = alignment == RectAlignBottomRight || alignment == RectAlignTopRight;
    const bool top = alignment == RectAlignTopRight || alignment == RectAlignTopLeft;
    const double dx = right ? MaxX(bounds) - MaxX(rect) : MinX(bounds) - MinX(rect);
    const double dy = top ? MaxY(bounds) - MaxY(rect) : MinY(bounds) - MinY(rect);
    return { dx, dy };
}

CGRect AlignRectInRect(RectAlignment alignment, CGRect rect, CGRect bounds)
{
    const CGSize d = AlignmentOffset(alignment, rect, bounds);
    return NSOffsetRect(rect, d.width, d.height);
}

CGRect CenterRectInRect(CGRect rect, CGRect bounds)
{
    return AlignRectInRect(RectAlignCenter, rect, bounds);
}

int32_t OppositeCorner(int32_t alignment)
{
    // Wide arithmetic so that the largest code does not overflow; % truncates toward zero.
    const int64_t r = (int64_t(alignment) + 2) % 4;
    return r == 0 ? 4 : int32_t(r);
}

RectAlignment NearestAlignment(CGRect rect, CGRect bounds)
{
    RectAlignment best = RectAlignCenter;
    // The centre is measured first and replaced only by a strictly shorter move, so it wins ties.
    // Lengths are compared as 32-bit floats, where nearly equal moves can tie.
    float bestLength = OffsetLength(AlignmentOffset(best, rect, bounds));
    for (RectAlignment code = RectAlignBottomLeft; code <= RectAlignTopLeft; ++code) {
        const float length = OffsetLength(AlignmentOffset(code, rect, bounds));
        if (length < bestLength) {
            best = code;
            bestLength = length;
        }
    }
    return best;
}

CGRect ConstrainRectToRect(CGRect rect, CGRect bounds)
{
    const double dx0 = MaxX(bounds) < MaxX(rect) ? MaxX(bounds) - MaxX(rect) : 0;
    const double dy0 = MaxY(bounds) < MaxY(rect) ? MaxY(bounds) - MaxY(rect) : 0;
    // The two corrections add up when rect is wider than bounds. For rect 0 to 10 and bounds 2 to
    // 8 they are -2 and 2, so rect stays where it is.
    const double dx = MinX(rect) < MinX(bounds) ? (MinX(bounds) - MinX(rect)) + dx0 : dx0;
    const double dy = MinY(rect) < MinY(bounds) ? (MinY(bounds) - MinY(rect)) + dy0 : dy0;
    return NSOffsetRect(rect, dx, dy);
}

CGRect PushRectOutOfRect(float overlap, CGRect rect, CGRect other)
{
    // How far rect must travel each way until the two only touch. Nothing requires them to
    // overlap: for rect 0 to 5 left of other 8 to 20 the first depth is -3, and an overlap of 0
    // moves rect right by 3.
    const float depth[4] = {
        float(MaxX(rect) - MinX(other)), // leftward
        float(MaxX(other) - MinX(rect)), // rightward
        float(MaxY(other) - MinY(rect)), // upward
        float(MaxY(rect) - MinY(other)), // downward
    };
    float m = depth[0];
    for (float d : depth)
        m = std::fmin(m, d);
    // m is a copy of one of the depths, so exact comparison is sound; equal depths resolve in the
    // order left, right, up, down.
    if (depth[0] == m)
        return NSOffsetRect(rect, -double(depth[0] - overlap), 0);
    if (depth[1] == m)
        return NSOffsetRect(rect, double(depth[1] - overlap), 0);
    if (depth[2] == m)
        return NSOffsetRect(rect, 0, double(depth[2] - overlap));
    if (depth[3] == m)
        return NSOffsetRect(rect, 0, -double(depth[3] - overlap));
    // Reached only when all four depths are NaN, since fmin passes over a single NaN.
    return rect;
}

CGRect PlaceRectBesideRect(uint64_t edge, float overlap, CGRect rect, CGRect other)
{
    const double o = overlap;
    switch (edge) {
    case MinXEdge:
        // Rect 0 to 10 against other 20 to 30 with overlap 2 moves by 12, to 12 to 22.
        return NSOffsetRect(rect, -((MaxX(rect) - MinX(other)) - o), 0);
    case MinYEdge:
        return NSOffsetRect(rect, 0, -((MaxY(rect) - MinY(other)) - o));
    case MaxXEdge:
        return NSOffsetRect(rect, (MaxX(other) - MinX(rect)) - o, 0);
    case MaxYEdge:
        return NSOffsetRect(rect, 0, (MaxY(other) - MinY(rect)) - o);
    default:
        return rect;
    }
}

int64_t EdgeReachedByRect(CGRect rect, CGRect bounds)
{
    if (MaxX(rect) >= MaxX(bounds))
        return MaxXEdge;
    if (MinX(rect) <= MinX(bounds))
        return MinXEdge;
    if (MaxY(rect) >= MaxY(bounds))
        return MaxYEdge;
    if (MinY(rect) <= MinY(bounds))
        return MinYEdge;
    // The signed return type leaves room for this value beside the unsigned edge codes.
    return -1;
}

CGRect ScaleRectSize(float factor, CGRect rect)
{
    const double f = factor;
    return CGRectMake(rect.origin.x, rect.origin.y, rect.size.width * f, rect.size.height * f);
}

CGRect InterpolateRect(float fraction, CGRect from, CGRect to)
{
    const double u = double(1.0f - fraction), t = fraction;
    auto mix = [&](double a, double b) {
        // Origin and size are rounded separately, so the far edge is the sum of two rounded
        // numbers.
        return std::round(b * t + a * u);
    };
    return CGRectMake(mix(from.origin.x, to.origin.x), mix(from.origin.y, to.origin.y),
                      mix(from.size.width, to.size.width), mix(from.size.height, to.size.height));
}

CGSize OffsetBetweenPoints(CGPoint from, CGPoint to)
{
    return { to.x - from.x, to.y - from.y };
}

float OffsetLength(CGSize offset)
{
    return float(std::hypot(offset.width, offset.height));
}

} // namespace lustrava

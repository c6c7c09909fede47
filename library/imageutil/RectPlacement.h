#pragma once

#include "platform/geometry/Geometry.h"

#include <cstdint>

// Aligning, constraining, pushing and placing rectangles, with the exact arithmetic of the image
// utilities (32-bit float roundings where the results pass through them).

namespace lustrava {

// Which point of a rectangle is brought onto the same point of another.
using RectAlignment = int32_t;
enum : RectAlignment {
    RectAlignCenter = 0,
    RectAlignBottomLeft = 1,
    RectAlignBottomRight = 2,
    RectAlignTopRight = 3,
    RectAlignTopLeft = 4, // any other value counts as bottom left
};

// The platform's rectangle edges.
enum : uint64_t { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

CGRect CenterRectInRect(CGRect rect, CGRect bounds);
// The move (dx, dy) that brings rect's alignment point onto bounds'.
CGSize AlignmentOffset(RectAlignment alignment, CGRect rect, CGRect bounds);
CGRect AlignRectInRect(RectAlignment alignment, CGRect rect, CGRect bounds);
// The corner across from a corner code (1 <-> 3, 2 <-> 4); the centre gives 2.
int32_t OppositeCorner(int32_t alignment);
// The alignment needing the shortest move; the lowest code among equals.
RectAlignment NearestAlignment(CGRect rect, CGRect bounds);

// Moves rect back inside bounds; both tests of an axis look at the unmoved rect.
CGRect ConstrainRectToRect(CGRect rect, CGRect bounds);
// Moves rect out of other along the shortest way, leaving overlap (negative: a gap).
CGRect PushRectOutOfRect(float overlap, CGRect rect, CGRect other);
// Puts rect outside other against the edge, overlapping it by overlap; other edges leave it as it is.
CGRect PlaceRectBesideRect(uint64_t edge, float overlap, CGRect rect, CGRect other);
// The first edge of bounds that rect reaches (max x, min x, max y, min y in that order), or -1.
int64_t EdgeReachedByRect(CGRect rect, CGRect bounds);

// The size scaled by factor; the origin stays.
CGRect ScaleRectSize(float factor, CGRect rect);
// Each component from + (to - from) * fraction, rounded half away from zero.
CGRect InterpolateRect(float fraction, CGRect from, CGRect to);
CGSize OffsetBetweenPoints(CGPoint from, CGPoint to);
float OffsetLength(CGSize offset);

} // namespace lustrava

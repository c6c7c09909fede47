/*
 * Runs the rectangle, offset and range helpers over literal inputs and compares the results
 * exactly, including places where 32-bit float precision shows. The y axis points up, so top means
 * the larger y. Unknown codes and ties are tested too, which fixes what callers get when no choice
 * is clearly right. The last test captures the system log to check one formatted line.
 */
#include "library/imageutil/RectPlacement.h"
#include "library/imageutil/LogRect.h"
#include "library/imageutil/RangedValue.h"

#include "library/text/SystemLog.h"
#include "tests/platform/geometry/GeometryPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lustrava {

namespace {

const CGRect bounds = CGRectMake(0, 0, 100, 100);

TEST(RectPlacement, AlignmentPointsAndTheNearestOne)
{
    const CGRect rect = CGRectMake(10, 20, 10, 10);
    struct Case
    {
        RectAlignment alignment;
        CGRect aligned;
    };
    // Only the size of the rectangle counts, not its origin (10, 20): centred, it starts at (100 -
    // 10) / 2 = 45. The unknown codes 5 and -1 end up at the origin of the bounds, like bottom
    // left.
    const Case cases[] = {
        { RectAlignCenter, CGRectMake(45, 45, 10, 10) },
        { RectAlignBottomLeft, CGRectMake(0, 0, 10, 10) },
        { RectAlignBottomRight, CGRectMake(90, 0, 10, 10) },
        { RectAlignTopRight, CGRectMake(90, 90, 10, 10) },
        { RectAlignTopLeft, CGRectMake(0, 90, 10, 10) },
        { 5, CGRectMake(0, 0, 10, 10) },
        { -1, CGRectMake(0, 0, 10, 10) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlignRectInRect(c.alignment, rect, bounds), c.aligned) << "alignment " << c.alignment;
    EXPECT_EQ(CenterRectInRect(rect, CGRectMake(-10, -10, 20, 40)), CGRectMake(-5, 5, 10, 10));

    EXPECT_EQ(NearestAlignment(CGRectMake(0, 0, 10, 10), bounds), RectAlignBottomLeft);
    EXPECT_EQ(NearestAlignment(CGRectMake(45, 45, 10, 10), bounds), RectAlignCenter);
    EXPECT_EQ(NearestAlignment(CGRectMake(88, 89, 10, 10), bounds), RectAlignTopRight);
    // All five equally far: the lowest code wins.
    EXPECT_EQ(NearestAlignment(CGRectMake(0, 0, 100, 100), CGRectMake(3, 4, 100, 100)), RectAlignCenter);

    // The values follow (code + 2) % 4 with 0 replaced by 4: 2 and -2 both give 4, while -3 keeps
    // its sign and gives -1. INT32_MAX gives 2147483649 % 4 = 1, so the sum must not overflow 32
    // bits.
    const int32_t opposite[][2]
        = { { 1, 3 }, { 2, 4 }, { 3, 1 }, { 4, 2 }, { 0, 2 }, { -2, 4 }, { -3, -1 }, { INT32_MAX, 1 } };
    for (const auto &[code, expected] : opposite)
        EXPECT_EQ(OppositeCorner(code), expected) << code;
}

TEST(RectPlacement, MovingRectanglesInsideOutsideAndBeside)
{
    struct Case
    {
        CGRect rect, constrained;
    };
    // A rectangle from 90 to 110 is out by 10 and moves to 80. The size stays as it is, so one
    // larger than the bounds can still stick out afterwards.
    const Case constrain[] = {
        { CGRectMake(90, 0, 20, 10), CGRectMake(80, 0, 20, 10) },
        { CGRectMake(-5, 0, 20, 10), CGRectMake(0, 0, 20, 10) },
        // Sticking out on both sides: both corrections add up and cancel here.
        { CGRectMake(-10, 0, 120, 10), CGRectMake(-10, 0, 120, 10) },
        // Wider than the bounds, out past the max edge only.
        { CGRectMake(0, 95, 10, 120), CGRectMake(0, -20, 10, 120) },
        { CGRectMake(10, 10, 10, 10), CGRectMake(10, 10, 10, 10) },
    };
    for (const Case &c : constrain)
        EXPECT_EQ(ConstrainRectToRect(c.rect, bounds), c.constrained);

    // The first argument is the overlap to leave, and the shortest way out is taken: right needs
    // 100 - 90 = 10, left 110. An overlap of 2 stops at 98, and -3 leaves a gap of 3.
    EXPECT_EQ(PushRectOutOfRect(0, CGRectMake(90, 10, 20, 20), bounds), CGRectMake(100, 10, 20, 20));
    EXPECT_EQ(PushRectOutOfRect(2, CGRectMake(90, 10, 20, 20), bounds), CGRectMake(98, 10, 20, 20));
    EXPECT_EQ(PushRectOutOfRect(-3, CGRectMake(10, -15, 20, 20), bounds), CGRectMake(10, -23, 20, 20));
    EXPECT_EQ(PushRectOutOfRect(0, CGRectMake(40, 85, 20, 20), bounds), CGRectMake(40, 100, 20, 20));
    // Equal depths: the leftward move comes first.
    EXPECT_EQ(PushRectOutOfRect(0, CGRectMake(40, 40, 20, 20), bounds), CGRectMake(-20, 40, 20, 20));
    // The depth passes through a 32-bit float.
    EXPECT_EQ(PushRectOutOfRect(0, CGRectMake(0.1, 10, 1, 1), CGRectMake(0, 0, 100, 100)),
              CGRectMake(0.1 - double(float(1.1)), 10, 1, 1));

    const CGRect square = CGRectMake(50, 50, 10, 10);
    struct Beside
    {
        uint64_t edge;
        float overlap;
        CGRect placed;
    };
    // Only the coordinate across the edge changes. A positive overlap pulls the square inwards,
    // -10 + 1 = -9, and a negative one pushes it away, 100 + 2 = 102. The unknown edge 4 leaves it
    // unmoved.
    const Beside beside[] = {
        { MinXEdge, 0, CGRectMake(-10, 50, 10, 10) },
        { MinYEdge, 1, CGRectMake(50, -9, 10, 10) },
        { MaxXEdge, 0, CGRectMake(100, 50, 10, 10) },
        { MaxYEdge, -2, CGRectMake(50, 102, 10, 10) },
        { 4, 0, square },
    };
    for (const Beside &b : beside)
        EXPECT_EQ(PlaceRectBesideRect(b.edge, b.overlap, square, bounds), b.placed) << "edge " << b.edge;

    // Touching an edge counts as reaching it, and -1 means none. When several are reached, max x
    // (2) wins over the others, and min x (0) wins over min y (1).
    const std::pair<CGRect, int64_t> edges[] = {
        { CGRectMake(0, 0, 10, 10), 0 },   { CGRectMake(10, 10, 10, 10), -1 },
        { CGRectMake(95, 0, 10, 10), 2 },  { CGRectMake(10, 90, 10, 10), 3 },
        { CGRectMake(10, -1, 10, 10), 1 }, { CGRectMake(-5, 0, 200, 200), 2 },
    };
    for (const auto &[rect, edge] : edges)
        EXPECT_EQ(EdgeReachedByRect(rect, bounds), edge);
}

TEST(RectPlacement, ScalingBlendingAndOffsets)
{
    EXPECT_EQ(ScaleRectSize(0.1f, CGRectMake(1, 2, 10, 20)),
              CGRectMake(1, 2, 10 * double(0.1f), 20 * double(0.1f)));
    // Halves round away from zero.
    EXPECT_EQ(InterpolateRect(0.5f, CGRectMake(0, 0, 10, 10), CGRectMake(1, 1, 11, 11)),
              CGRectMake(1, 1, 11, 11));
    EXPECT_EQ(InterpolateRect(0.5f, CGRectMake(0, 0, -10, 0), CGRectMake(-1, -3, -11, 0)),
              CGRectMake(-1, -2, -11, 0));
    // A fraction of 0 still rounds the first rectangle instead of handing it back as it is.
    EXPECT_EQ(InterpolateRect(0, CGRectMake(0.4, 0.5, 2.5, -2.5), CGRectMake(9, 9, 9, 9)),
              CGRectMake(0, 1, 3, -3));
    // 1 - fraction is taken in 32-bit floats.
    EXPECT_EQ(InterpolateRect(0.1f, CGRectMake(5e7, 0, 0, 0), CGRectMake(0, 0, 0, 0)),
              CGRectMake(44999999, 0, 0, 0));
    EXPECT_EQ(InterpolateRect(0.25f, CGRectMake(0, 0, 0, 0), CGRectMake(10, 100, 1000, 2)),
              CGRectMake(3, 25, 250, 1));

    const CGSize offset = OffsetBetweenPoints({ 1, 2 }, { 4, -2 });
    EXPECT_EQ(offset, (CGSize { 3, -4 }));
    EXPECT_EQ(OffsetLength(offset), 5.0f);
    EXPECT_EQ(OffsetLength({ 1, 1 }), float(std::numbers::sqrt2));

    struct Ranged
    {
        RangedValue v;
        float wrapped, fraction;
    };
    // The third number acts as the length of the range, not its end: 7 in a range from 5 gives (7
    // - 5) / 2 = 1 and wraps to 5. Values below the start are not wrapped, so -1 stays -1.
    const Ranged ranged[] = {
        { MakeRangedValue(12, 0, 10), 2, 1.2f },
        { MakeRangedValue(-1, 0, 10), -1, -0.1f },
        { MakeRangedValue(370, 0, 360), 10, 370.0f / 360 },
        { MakeRangedValue(7, 5, 2), 5, 1 },
    };
    for (const Ranged &r : ranged) {
        EXPECT_EQ(WrapRangedValue(r.v), r.wrapped);
        EXPECT_EQ(RangedValueFraction(r.v), r.fraction);
    }
}

TEST(RectPlacement, LogRectWritesOneLine)
{
    // The capture has to exist before the call for the line to be caught.
    SystemLogCapture log;
    LogRect(CGRectMake(1.5, -2, 300, 0.25));
    EXPECT_EQ(log.lines(), QStringList { "(1.500000,-2.000000) (300.000000x0.250000)" });
}

} // namespace

} // namespace lustrava

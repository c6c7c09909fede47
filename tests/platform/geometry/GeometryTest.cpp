/*
 * Checks the rectangle primitives and the scaling rules built for fitting a picture into a box or
 * covering it. Each test walks a table of inputs and results, and the printers header makes a
 * failed comparison readable. The scaling results are written out to double precision because the
 * ratio is rounded to a 32-bit float on the way, and that rounding is part of what is expected.
 */
#include "platform/geometry/AspectScaling.h"

#include "tests/platform/geometry/GeometryPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lustrava {

namespace {

// A side of zero or less makes a rectangle empty. Two empty rectangles give the zero rectangle,
// not the origin of either: (7, 7, 0, 0) with (3, 3, -2, 5) yields (0, 0, 0, 0).
TEST(RectPrimitives, UnionAndIntersectionFollowThePlatformRules)
{
    struct Case
    {
        CGRect a, b, unionRect, intersection;
    };
    const Case cases[] = {
        { CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(0, 0, 15, 15),
          CGRectMake(5, 5, 5, 5) },
        // Touching edges do not overlap.
        { CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), CGRectMake(0, 0, 20, 10),
          CGRectMake(0, 0, 0, 0) },
        // An empty rectangle plays no part in the union and empties the intersection.
        { CGRectMake(0, 0, 0, 50), CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4), CGRectMake(0, 0, 0, 0) },
        { CGRectMake(1, 2, 3, 4), CGRectMake(0, 0, 5, -1), CGRectMake(1, 2, 3, 4), CGRectMake(0, 0, 0, 0) },
        { CGRectMake(7, 7, 0, 0), CGRectMake(3, 3, -2, 5), CGRectMake(0, 0, 0, 0), CGRectMake(0, 0, 0, 0) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NSUnionRect(c.a, c.b), c.unionRect);
        EXPECT_EQ(NSIntersectionRect(c.a, c.b), c.intersection);
    }
    // Moves the origin alone: 1 - 5 = -4 and 2 + 0.5 = 2.5.
    EXPECT_EQ(NSOffsetRect(CGRectMake(1, 2, 3, 4), -5, 0.5), CGRectMake(-4, 2.5, 3, 4));
}

// A 200 × 100 rect has ratio 2, so a 100 × 100 box fits 100 × 50 and is covered by 200 × 100. The
// plain function answers at the origin; the centred one adds the box's origin and half the
// leftover, 20 + (100 - 50) / 2 = 45, or 10 + (100 - 200) / 2 = -40 when covering.
TEST(AspectScaledRect, FitsAndCoversWithTheRatioRoundedToFloat)
{
    struct Case
    {
        bool cover;
        CGRect rect, target, expected, centered;
    };
    const Case cases[] = {
        { false, CGRectMake(0, 0, 200, 100), CGRectMake(10, 20, 100, 100), CGRectMake(0, 0, 100, 50),
          CGRectMake(10, 45, 100, 50) },
        { true, CGRectMake(0, 0, 200, 100), CGRectMake(10, 20, 100, 100), CGRectMake(0, 0, 200, 100),
          CGRectMake(-40, 20, 200, 100) },
        // The rect's origin plays no part.
        { false, CGRectMake(-7, 99, 200, 100), CGRectMake(0, 0, 100, 100), CGRectMake(0, 0, 100, 50),
          CGRectMake(0, 25, 100, 50) },
        // 1/3 as a 32-bit float shows in the result.
        { false, CGRectMake(0, 0, 1, 3), CGRectMake(0, 0, 300, 900), CGRectMake(0, 0, 300, 899.9999731779106),
          CGRectMake(0, 1.3411044676558959e-05, 300, 899.9999731779106) },
        { true, CGRectMake(0, 0, 1, 3), CGRectMake(0, 0, 300, 900), CGRectMake(0, 0, 300.0000089406967, 900),
          CGRectMake(-4.470348358154297e-06, 0, 300.0000089406967, 900) },
        // A box without width or height: no fit; the cover is the other candidate.
        { false, CGRectMake(0, 0, 200, 100), CGRectMake(0, 0, 0, 100), CGRectMake(0, 0, 0, 0),
          CGRectMake(0, 50, 0, 0) },
        { true, CGRectMake(0, 0, 200, 100), CGRectMake(0, 0, 0, 100), CGRectMake(0, 0, 200, 100),
          CGRectMake(-100, 0, 200, 100) },
        { true, CGRectMake(0, 0, 200, 100), CGRectMake(0, 0, 100, 0), CGRectMake(0, 0, 100, 50),
          CGRectMake(0, -25, 100, 50) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cover " << c.cover << " target width " << c.target.size.width);
        EXPECT_EQ(AspectScaledRect(c.cover, c.rect, c.target), c.expected);
        EXPECT_EQ(AspectScaledRectCentered(c.cover, c.rect, c.target), c.centered);
    }
    // Takes the ratio directly; the box's origin of (5, 5) is ignored.
    EXPECT_EQ(AspectScaledRectForRatio(false, 2.0f, CGRectMake(5, 5, 100, 100)), CGRectMake(0, 0, 100, 50));
    // The same numbers as the covering case for 1 × 3 above.
    EXPECT_EQ(AspectScaledRectForRatio(true, 1.0f / 3, CGRectMake(0, 0, 300, 900)),
              CGRectMake(0, 0, 300.0000089406967, 900));
    EXPECT_EQ(RectWithSize({ 3, 4 }), CGRectMake(0, 0, 3, 4));
}

// The float ratio multiplies a box side. Fitting 3 × 1 into 100 × 100 takes 1/3 as a float and
// gives 33.33333432674408; covering with 10 × 3 takes 10/3 and gives 333.33332538604736.
TEST(SizeRules, FitAndCoverSizesRoundTheirRatiosToFloat)
{
    struct Case
    {
        CGSize image, box, fit, cover;
    };
    const Case cases[] = {
        { { 200, 100 }, { 100, 100 }, { 100, 50 }, { 200, 100 } },
        { { 100, 200 }, { 100, 100 }, { 50, 100 }, { 100, 200 } },
        { { 200, 100 }, { 400, 100 }, { 200, 100 }, { 400, 200 } },
        { { 3, 1 }, { 100, 100 }, { 100, 33.33333432674408 }, { 300, 100 } },
        { { 1, 3 }, { 100, 100 }, { 33.33333432674408, 100 }, { 100, 300 } },
        { { 10, 3 }, { 100, 100 }, { 100, 30.000001192092896 }, { 333.33332538604736, 100 } },
        // Equal sides take the smaller box side when fitting, the larger when covering.
        { { 50, 50 }, { 80, 60 }, { 60, 60 }, { 80, 80 } },
        { { 0, 0 }, { 80, 60 }, { 60, 60 }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.image.width << " x " << c.image.height);
        EXPECT_EQ(NSImageExtensions::scaledSizeToFitSize(c.image, c.box), c.fit);
        // An image of no size counts as having equal sides when fitting. Its row states no cover
        // size, so that field is not compared.
        if (c.image.width > 0) {
            EXPECT_EQ(NSImageExtensions::scaledSizeToCoverSize(c.image, c.box), c.cover);
        }
    }
}

} // namespace

} // namespace lustrava

/*
 * Checks the tilt by its corner points, by the size of the resulting bitmap and by which side
 * comes out taller, then that tilts of no turn, half a turn and a whole one return the picture
 * byte for byte. The tilt is a percentage of a turn: 25 makes the right side taller, 75 the left.
 */
#include "Pictures.h"

#include "render/Perspective.h"
#include "render/ReflectionParameters.h"

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

Bitmap tilt(const Bitmap &picture, double p)
{
    return perspectiveImage(picture, p);
}

// Opaque rows in a column.
int columnHeight(const Bitmap &b, int x)
{
    // The cut at 128 leaves out soft edge rows that are less than half covered.
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        n += pixel(b, x, y)[3] > 128;
    return n;
}

} // namespace

TEST(Perspective, CornersAtQuarterTurns)
{
    // A quarter turn has a sine of 1: both sides move in by a fifth of 100, the right one grows to
    // run from -20 to 120 and the left shrinks to run from 20 to 80, with y upwards.
    const TiltCorners q = tiltCorners(25, 100, 100);
    EXPECT_EQ(q.topLeft, QPointF(20, 80));
    EXPECT_EQ(q.topRight, QPointF(80, 120));
    EXPECT_EQ(q.bottomLeft, QPointF(20, 20));
    EXPECT_EQ(q.bottomRight, QPointF(80, -20));
    const TiltCorners m = tiltCorners(75, 100, 100);
    EXPECT_NEAR(m.topLeft.x(), 20, 1e-5);
    EXPECT_NEAR(m.topLeft.y(), 120, 1e-5);
    EXPECT_NEAR(m.topRight.y(), 80, 1e-5);
    EXPECT_NEAR(m.bottomLeft.y(), -20, 1e-5);
    EXPECT_NEAR(m.bottomRight.y(), 20, 1e-5);
}

TEST(Perspective, TiltedSizesAreTheCornersBoundingBox)
{
    struct Case
    {
        int w, h;
        double tilt;
        int width, height; // trunc of the corner table's bounding box
    };
    // Fractions are cut off, not rounded: 58.8 gives 58 and 96.6 gives 96.
    const Case cases[] = {
        { 49, 100, 25, 29, 140 }, // 49 - 2 x 9.8 = 29.4; 100 + 40
        { 49, 100, 75, 29, 140 },  { 100, 100, 25, 60, 140 },
        { 98, 196, 25, 58, 274 }, // 98 - 39.2 = 58.8; 196 + 78.4 = 274.4
        { 161, 322, 75, 96, 450 }, // 161 - 64.4 = 96.6; 322 + 128.8 = 450.8
    };
    for (const Case &c : cases) {
        const Bitmap out = tilt(solidBitmap(c.w, c.h, 10, 20, 30, 255), c.tilt);
        EXPECT_EQ(out.width(), c.width) << c.w << "x" << c.h << " at " << c.tilt;
        EXPECT_EQ(out.height(), c.height) << c.w << "x" << c.h << " at " << c.tilt;
    }
}

TEST(Perspective, SizesAndTallerSide)
{
    const Bitmap picture = solidBitmap(100, 100, 200, 100, 0, 255);
    const Bitmap right = tilt(picture, 25);
    ASSERT_EQ(right.width(), 60);
    ASSERT_EQ(right.height(), 140);
    // Columns 4 and 55 each lie four pixels in from their edge of the 60, so the two sides are
    // compared at like places.
    EXPECT_GT(columnHeight(right, 55), columnHeight(right, 4));
    const Bitmap left = tilt(picture, 75);
    ASSERT_EQ(left.width(), 60);
    ASSERT_EQ(left.height(), 140);
    EXPECT_GT(columnHeight(left, 4), columnHeight(left, 55));
}

TEST(Perspective, NoTiltKeepsThePicture)
{
    // Among them sizes n where n * (1.0 / n) < 1 in double.
    const int sizes[][2] = { { 37, 23 },   { 49, 49 }, { 98, 98 }, { 103, 107 }, { 161, 187 },
                             { 196, 197 }, { 1, 1 },   { 2, 49 },  { 49, 3 } };
    for (const auto &size : sizes) {
        const Bitmap picture = randomBitmap(size[0], size[1], uint32_t(size[0] * 1000 + size[1]));
        // In floating point the sine of a half or whole turn is about 1e-16, not 0, and neither
        // the size nor the pixels may show it.
        for (double p : { 0.0, 50.0, 100.0 }) {
            const Bitmap out = tilt(picture, p);
            EXPECT_TRUE(sameBytes(out, picture)) << size[0] << "x" << size[1] << " at tilt " << p << " gives "
                                                 << out.width() << "x" << out.height();
        }
    }
    // No slider reads as 0: no tilt either.
    EXPECT_EQ(reflectionParameters(FixedEnvironment()).imagePerspective, 0);
}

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
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        n += pixel(b, x, y)[3] > 128;
    return n;
}

} // namespace

TEST(Perspective, CornersAtQuarterTurns)
{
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

TEST(Perspective, SizesAndTallerSide)
{
    const Bitmap picture = solidBitmap(100, 100, 200, 100, 0, 255);
    const Bitmap right = tilt(picture, 25);
    ASSERT_EQ(right.width(), 60);
    ASSERT_EQ(right.height(), 140);
    EXPECT_GT(columnHeight(right, 55), columnHeight(right, 4));
    const Bitmap left = tilt(picture, 75);
    ASSERT_EQ(left.width(), 60);
    ASSERT_EQ(left.height(), 140);
    EXPECT_GT(columnHeight(left, 4), columnHeight(left, 55));
}

TEST(Perspective, NoTiltKeepsThePicture)
{
    const Bitmap picture = randomBitmap(37, 23, 5);
    for (double p : { 0.0, 50.0, 100.0 }) {
        const Bitmap out = tilt(picture, p);
        EXPECT_TRUE(sameBytes(out, picture)) << "tilt " << p;
    }
    // No slider reads as 0: no tilt either.
    EXPECT_EQ(reflectionParameters(FixedEnvironment()).imagePerspective, 0);
}

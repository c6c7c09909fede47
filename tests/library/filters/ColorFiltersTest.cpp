/*
 * Checks the colour filters on two levels. The first tests apply the pixel operations directly to
 * single premultiplied RGBA pixels, with expected values that can be worked out by hand. The last
 * one reaches the same operations by filter name, setting values by key and rendering the output
 * image.
 */
#include "library/filters/ColorFilters.h"

#include "platform/Filter.h"

#include "Pictures.h"

#include <gtest/gtest.h>

#include <numbers>

namespace lustrava {

namespace {

using Pixel = std::array<uchar, 4>;

// The operation works in place on a count of pixels, here one; p is a copy, so the caller's pixel
// stays as it was.
Pixel applied(const PixelOp &op, Pixel p)
{
    op.apply(p.data(), 1);
    return p;
}

void expectNear(const Pixel &actual, const Pixel &expected, int tolerance = 1)
{
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

TEST(ColorFilters, HueTurnsAboutTheGreyAxis)
{
    // A third of a turn about the axis r = g = b only swaps the channels round: red goes to green,
    // green to blue. That gives exact expected values without a rotation matrix in the test.
    const double third = 2 * std::numbers::pi / 3;
    const HueRotation turn(third);
    expectNear(applied(turn, { 255, 0, 0, 255 }), { 0, 255, 0, 255 });
    expectNear(applied(turn, { 0, 255, 0, 255 }), { 0, 0, 255, 255 });
    expectNear(applied(HueRotation(-third), { 255, 0, 0, 255 }), { 0, 0, 255, 255 });
    // Greys stay; premultiplied colours stay within their alpha.
    EXPECT_EQ(applied(turn, { 77, 77, 77, 255 }), (Pixel { 77, 77, 77, 255 }));
    expectNear(applied(turn, { 100, 0, 0, 100 }), { 0, 100, 0, 100 });
    // These angles don't map channels onto each other, so results can overshoot. The limit is the
    // pixel's alpha, not 255, as a premultiplied component above its alpha is no valid colour.
    for (const Pixel &p :
         { applied(HueRotation(1.0), { 128, 0, 0, 128 }), applied(HueRotation(2.5), { 0, 200, 10, 200 }) })
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(p[k], p[3]);
}

TEST(ColorFilters, ColorControls)
{
    const Pixel colour { 200, 40, 90, 255 };
    // The arguments are saturation, brightness and contrast; 1, 0, 1 leaves a colour as it is.
    EXPECT_TRUE(ColorControls(1, 0, 1).isIdentity());
    const Pixel grey = applied(ColorControls(0, 0, 1), colour);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    // 0.2126 * 200 + 0.7152 * 40 + 0.0722 * 90 = 77.6, rounded to 78.
    EXPECT_EQ(grey[0], 78) << "Rec. 709 luma of the colour";
    // Brightness 0.5 adds 127.5 to each component: 100 becomes 227.5, and 200 would become 327.5
    // and stops at 255.
    expectNear(applied(ColorControls(1, 0.5, 1), { 0, 100, 200, 255 }), { 128, 228, 255, 255 });
    expectNear(applied(ColorControls(1, 0, 0), colour), { 128, 128, 128, 255 });
    // Contrast scales the distance from the middle, 127.5: 100 gives 127.5 - 2 * 27.5 = 72.5, and
    // 200 gives 272.5, cut to 255.
    expectNear(applied(ColorControls(1, 0, 2), { 100, 128, 200, 255 }), { 72, 128, 255, 255 });
    // Premultiplied: a half-transparent pixel brightens within its alpha.
    expectNear(applied(ColorControls(1, 1, 1), { 10, 20, 30, 128 }), { 128, 128, 128, 128 });
}

TEST(ColorFilters, RegisteredByName)
{
    // Called twice on purpose: registering again must do no harm.
    registerColorFilters();
    registerColorFilters();
    const FilterImage picture = FilterImage::imageWithCGImage(testing::solidBitmap(3, 2, 255, 0, 0, 255));

    auto hue = Filter::filterWithName("CIHueAdjust");
    ASSERT_TRUE(hue);
    hue->setDefaults();
    hue->setValue("inputImage", picture);
    hue->setValue("inputAngle", 2 * std::numbers::pi / 3);
    const Bitmap turned = hue->valueForKey("outputImage").render({ 0, 0, 3, 2 });
    ASSERT_FALSE(turned.isNull());
    expectNear({ testing::pixel(turned, 2, 1)[0], testing::pixel(turned, 2, 1)[1],
                 testing::pixel(turned, 2, 1)[2], testing::pixel(turned, 2, 1)[3] },
               { 0, 255, 0, 255 });

    auto controls = Filter::filterWithName("CIColorControls");
    ASSERT_TRUE(controls);
    controls->setDefaults();
    controls->setValue("inputImage", picture);
    const Bitmap same = controls->valueForKey("outputImage").render({ 0, 0, 3, 2 });
    EXPECT_TRUE(testing::sameBytes(same, picture.source())) << "the defaults change nothing";
    // The same filter object gave a picture just before, so the NaN alone makes the output null.
    controls->setValue("inputSaturation", std::nan(""));
    EXPECT_TRUE(controls->valueForKey("outputImage").isNull());
}

} // namespace

} // namespace lustrava

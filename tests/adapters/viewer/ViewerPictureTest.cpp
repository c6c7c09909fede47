/*
 * Checks the edits that ViewerPicture makes to a bitmap: crop, rotation and strokes. Each test
 * calls reset() with a bitmap first, then edits and compares shown() with pixels computed
 * independently. Rotations add up until a crop, which turns the rotated result into the new
 * starting picture.
 */
#include "adapters/viewer/ViewerPicture.h"

#include "Pictures.h"

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

TEST(ViewerPicture, UneditedPictureIsTheBitmapItself)
{
    const Bitmap bitmap = randomBitmap(40, 30, 1);
    ViewerPicture picture;
    picture.reset(bitmap);
    EXPECT_EQ(picture.shown().bits(), bitmap.bits());
}

TEST(ViewerPicture, CropKeepsWholePixelsInsideThePicture)
{
    struct Case
    {
        QRectF rect;
        QRect kept; // empty: refused
    };
    // The second row spans x from 10.5 to 29.5, which widens to 10 to 30, so 20 columns are kept.
    const Case cases[] = {
        { { 10, 5, 20, 10 }, { 10, 5, 20, 10 } },
        { { 10.5, 5.5, 19, 9 }, { 10, 5, 20, 10 } }, // a partly covered pixel stays
        { { -10, -10, 25, 20 }, { 0, 0, 15, 10 } }, // clipped to the picture
        { { 30, 20, -20, -10 }, { 10, 10, 20, 10 } }, // any corner order
        { { 50, 50, 10, 10 }, {} }, // outside
        { { 5, 5, 0, 10 }, {} }, // no width
    };
    const Bitmap bitmap = randomBitmap(40, 30, 2);
    for (const Case &c : cases) {
        ViewerPicture picture;
        picture.reset(bitmap);
        const bool cropped = picture.crop(c.rect);
        ASSERT_EQ(cropped, !c.kept.isEmpty()) << c.rect.x() << "," << c.rect.y();
        if (!cropped) {
            // A refused crop must leave the picture as it was.
            EXPECT_EQ(picture.size(), QSize(40, 30));
            continue;
        }
        EXPECT_EQ(picture.size(), c.kept.size());
        EXPECT_TRUE(sameBytes(picture.shown(), Bitmap(bitmap.image().copy(c.kept))));
    }
}

TEST(ViewerPicture, RotationsAccumulateOverTheUnrotatedPicture)
{
    const Bitmap bitmap = randomBitmap(40, 30, 3, true);
    ViewerPicture picture;
    picture.reset(bitmap);
    picture.rotateBy(30);
    picture.rotateBy(60);
    // Two turns that make a quarter turn give the exact quarter-turned pixels.
    EXPECT_EQ(picture.size(), QSize(30, 40));
    // Turning already turned pixels would resample them twice; the sum 30 + 60 is applied to the
    // original instead. A further 270 completes 360 and must return the original bytes.
    EXPECT_TRUE(sameBytes(picture.shown(), rotatedBitmap(bitmap, 90)));
    picture.rotateBy(270);
    EXPECT_TRUE(sameBytes(picture.shown(), bitmap));
}

TEST(ViewerPicture, CropAfterRotationCropsTheRotatedPicture)
{
    ViewerPicture picture;
    picture.reset(randomBitmap(40, 30, 4, true));
    picture.rotateBy(90);
    const Bitmap rotated = picture.shown();
    ASSERT_TRUE(picture.crop(QRectF(0, 0, 30, 20)));
    // The turn is now part of the pixels, so the angle starts again at 0; keeping 90 would turn
    // them twice.
    EXPECT_EQ(picture.rotation(), 0);
    EXPECT_TRUE(sameBytes(picture.shown(), Bitmap(rotated.image().copy(0, 0, 30, 20))));
}

TEST(ViewerPicture, StrokeDrawsInItsColourAndKeepsTheSize)
{
    ViewerPicture picture;
    picture.reset(solidBitmap(40, 30, 0, 0, 0, 255));
    const quint64 before = picture.generation();
    picture.addStroke(QPolygonF({ QPointF(5, 15), QPointF(35, 15) }), QColor(255, 0, 0), 4);
    // An edit must change the generation, even when the size stays the same.
    EXPECT_NE(picture.generation(), before);
    EXPECT_EQ(picture.size(), QSize(40, 30));
    // A stroke 4 wide along y = 15 covers about y 13 to 17, so (20, 15) lies inside it and (20, 2)
    // well outside.
    const uchar *middle = pixel(picture.shown(), 20, 15);
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    const uchar *away = pixel(picture.shown(), 20, 2);
    EXPECT_EQ(away[0], 0);
}

/*
 * Checks two viewer helpers against fixed tables: the text form of a background colour, and the
 * resizing of a bitmap, either to a height with the width following or to a given width and
 * height. The pictures that get resized are one flat colour, so a pixel inside the result must
 * equal the fill exactly and no tolerance is needed. A refused resize shows as a null Bitmap,
 * which is why a result is asserted non-null before its image is looked at.
 */
#include "Pictures.h"

#include "output/ViewerControls.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

TEST(BackgroundColorString, TwoZeroFilledUpperCaseDigitsPerChannel)
{
    struct Case
    {
        Color color;
        const char *text;
    };
    // NaN compares false with every bound, so a clamp built on comparisons can let it through to
    // the integer conversion; the last row expects it to print as 00.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { Color::black(), "#000000" },
        { { 1, 1, 1, 1 }, "#FFFFFF" },
        { { 0.5, 0.5, 0.5, 1 }, "#7F7F7F" }, // 127.5 truncated
        { { 10.0 / 255, 0, 0, 1 }, "#0A0000" },
        { { 0, 171.0 / 255, 1.0 / 255, 0.2 }, "#00AB01" }, // alpha is not part of it
        { Color::clear(), "#000000" },
        { { 1.7, -0.4, nan, 1 }, "#FF0000" }, // out of range still gives two digits
    };
    for (const Case &c : cases)
        EXPECT_EQ(backgroundColorString(c.color), QLatin1String(c.text)) << c.text;
}

TEST(ResizeCGImage, ToHeightKeepsProportionsInFloatsTruncated)
{
    const Bitmap picture = solidBitmap(400, 300, 10, 120, 200, 255);
    struct Case
    {
        int height;
        QSize size;
    };
    // The width is 400 * height / 300 cut to a whole number: height 1 gives 1.33 and so 1.
    const Case cases[]
        = { { 150, { 200, 150 } }, { 600, { 800, 600 } }, { 7, { 9, 7 } } /* 9.33 */, { 1, { 1, 1 } } };
    for (const Case &c : cases) {
        const Bitmap resized = resizeCGImage(picture, c.height);
        ASSERT_FALSE(resized.isNull()) << c.height;
        EXPECT_EQ(resized.image().size(), c.size) << c.height;
    }
    EXPECT_TRUE(resizeCGImage(picture, 0).isNull());
    EXPECT_TRUE(resizeCGImage(solidBitmap(1, 300, 0, 0, 0, 255), 100).isNull()); // a width of 0.33
    EXPECT_TRUE(resizeCGImage(Bitmap(), 100).isNull());
}

TEST(ResizeCGImage, StretchesIntoTheSourceFormat)
{
    QImage grey(40, 20, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage rgb(40, 20, QImage::Format_RGB888);
    rgb.fill(QColor(20, 140, 60));
    QImage palette(40, 20, QImage::Format_Indexed8);
    palette.setColorTable({ qRgb(1, 2, 3) });
    palette.fill(0);

    // The two axes change by unrelated factors, 40 to 13 and 20 to 77, so this form does not keep
    // proportions.
    const Bitmap stretched = resizeCGImage(solidBitmap(40, 20, 100, 50, 25, 200), 13, 77);
    ASSERT_FALSE(stretched.isNull());
    EXPECT_EQ(stretched.image().size(), QSize(13, 77));
    EXPECT_TRUE(stretched.isResultLayout());
    const uchar *p = pixel(stretched, 6, 40);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int> { 100, 50, 25, 200 }));

    const Bitmap greyResized = resizeCGImage(Bitmap(grey), 80, 10);
    ASSERT_FALSE(greyResized.isNull());
    EXPECT_EQ(greyResized.image().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(greyResized.image().pixelColor(40, 5), QColor(90, 90, 90));
    const Bitmap rgbResized = resizeCGImage(Bitmap(rgb), 5, 5);
    ASSERT_FALSE(rgbResized.isNull());
    EXPECT_EQ(rgbResized.image().format(), QImage::Format_RGB888);
    EXPECT_EQ(rgbResized.image().pixelColor(2, 2), QColor(20, 140, 60));

    // No bitmap of such a format or size can be drawn into.
    EXPECT_TRUE(resizeCGImage(Bitmap(palette), 20, 10).isNull());
    EXPECT_TRUE(resizeCGImage(Bitmap(rgb), 0, 10).isNull());
    EXPECT_TRUE(resizeCGImage(Bitmap(rgb), 10, -3).isNull());
    // At three bytes a pixel this would take 30 GB, and the refusal must still come back as a null
    // bitmap.
    EXPECT_TRUE(resizeCGImage(Bitmap(rgb), 100000, 100000).isNull());
}

/*
 * Tests the search for the rectangle of content in a picture and the scaling or trimming that
 * builds on it. The top-left pixel is the background, and content is whatever differs from it by
 * more than a tolerance. The rectangle's size is then handed to the trimming call, which must cut
 * out just that part or raise an error when nothing was found. Rectangles have their origin at the
 * bottom left, while bitmap rows count from the top, so expected y values are flipped.
 */
#include "sources/ContentTrimming.h"

#include "Pictures.h"

#include "render/ImageConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace lustrava {
namespace {

using NSImageExtensions::scaleImageToSize;
using NSImageExtensions::usedRect;
using Pixel = std::array<uchar, 4>;

// A w x h picture of the background with the given pixels (column, row from the top) set.
Bitmap picture(int w, int h, Pixel background, std::vector<std::pair<std::pair<int, int>, Pixel>> set = {})
{
    QImage image
        = testing::solidBitmap(w, h, background[0], background[1], background[2], background[3]).image();
    for (const auto &[at, p] : set)
        std::copy(p.begin(), p.end(), image.scanLine(at.second) + at.first * 4);
    return Bitmap(image);
}

TEST(UsedRect, BoundsThePixelsFartherThanTheToleranceFromTheTopLeftPixel)
{
    const Pixel white { 255, 255, 255, 255 }, grey { 100, 100, 100, 255 };
    struct Case
    {
        const char *name;
        Bitmap bitmap;
        int tolerance;
        CGRect expected;
    };
    // Distance is the root of the summed squares over all four bytes: (110, 101, 100) is about
    // 10.05 from the grey, and opposite extremes are 2 * 255 = 510 apart. Without content the
    // expected values are those of a minimum left at the width or height and a maximum left at 0.
    // For 3 x 1 that gives x = 3, width 0 - 3 + 1 = -2 and height 0 - 1 + 1 = 0.
    const Case cases[] = {
        // Rows count from the top in the bitmap and from the bottom in the result.
        { "5x4 fixture", picture(5, 4, white, { { { 2, 1 }, { 0, 0, 0, 255 } } }), 10,
          CGRectMake(2, 2, 1, 1) },
        { "distance exactly 10 is background", picture(3, 1, grey, { { { 1, 0 }, { 110, 100, 100, 255 } } }),
          10, CGRectMake(3, 0, -2, 0) },
        { "just over 10 is content", picture(3, 1, grey, { { { 1, 0 }, { 110, 101, 100, 255 } } }), 10,
          CGRectMake(1, 0, 1, 1) },
        { "alpha counts", picture(3, 2, { 0, 0, 0, 0 }, { { { 2, 1 }, { 0, 0, 0, 11 } } }), 10,
          CGRectMake(2, 0, 1, 1) },
        { "negative tolerance takes everything", picture(4, 3, white), -1, CGRectMake(0, 0, 4, 3) },
        { "510 leaves nothing", picture(2, 2, { 0, 0, 0, 0 }, { { { 1, 1 }, white } }), 510,
          CGRectMake(2, 1, -1, -1) },
        { "509 keeps the farthest pixel", picture(2, 2, { 0, 0, 0, 0 }, { { { 1, 1 }, white } }), 509,
          CGRectMake(1, 0, 1, 1) },
        { "1x1 without content", picture(1, 1, white), 10, CGRectMake(1, 0, 0, 0) },
        { "spread content",
          picture(6, 5, white,
                  { { { 1, 3 }, { 0, 0, 0, 255 } },
                    { { 4, 1 }, { 0, 0, 0, 255 } },
                    { { 3, 4 }, { 9, 9, 9, 255 } } }),
          10, CGRectMake(1, 0, 4, 4) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(usedRectOfBitmap(c.bitmap, c.tolerance), c.expected) << c.name;
        EXPECT_EQ(usedRect(*Image::initWithBitmap(c.bitmap), c.tolerance), c.expected) << c.name;
    }
}

TEST(UsedRect, FindsTheSameRectangleOnATallPageWhateverTheBands)
{
    // Content in a few rows far apart, so every band of the parallel scan has its own part.
    std::vector<std::pair<std::pair<int, int>, Pixel>> ink;
    for (int y : { 3, 400, 1999 })
        ink.push_back({ { (y * 37) % 800, y }, { 0, 0, 0, 255 } });
    const Bitmap page = picture(800, 2000, { 255, 255, 255, 255 }, ink);
    // These come to 111, 400 and 363. The left edge is thus set by row 3, the right edge by row
    // 400 and the bottom by row 1999, so losing the part of any one row changes the result.
    const int xs[] = { (3 * 37) % 800, (400 * 37) % 800, (1999 * 37) % 800 };
    const int minX = *std::min_element(std::begin(xs), std::end(xs));
    const int maxX = *std::max_element(std::begin(xs), std::end(xs));
    EXPECT_EQ(usedRectOfBitmap(page, 10), CGRectMake(minX, 2000 - 1 - 1999, maxX - minX + 1, 1999 - 3 + 1));
}

TEST(ScaleImageToSize, ScalesOnlyWhenLargerOrAskedTo)
{
    struct Case
    {
        int w, h;
        bool expand, scaleUp;
        int resultW, resultH;
    };
    // Against 100 x 100, a 200 x 50 picture has the ratios 0.5 and 2. Fitting takes the smaller
    // and gives 100 x 25; expanding takes the larger and gives 400 x 100.
    const Case cases[] = {
        { 50, 20, false, false, 50, 20 },
        { 200, 50, false, false, 100, 25 },
        { 200, 50, true, false, 400, 100 },
        { 50, 20, false, true, 100, 40 },
    };
    for (const Case &c : cases) {
        const ImageRef source = Image::initWithBitmap(testing::randomBitmap(c.w, c.h, 3, true));
        const ImageRef result = scaleImageToSize(*source, { 100, 100 }, false, 10, c.expand, c.scaleUp);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), QSizeF(c.resultW, c.resultH)) << c.w << "x" << c.h;
    }
}

TEST(ScaleImageToSize, TrimmingToTheUsedRectangleCropsWithoutScaling)
{
    // A keyed page: transparent background holding the reference colour, ink in between.
    QImage page = testing::solidBitmap(40, 30, 255, 255, 255, 0).image();
    const Bitmap ink = testing::randomBitmap(9, 7, 11, true);
    for (int y = 0; y < 7; ++y)
        std::memcpy(page.scanLine(12 + y) + 5 * 4, ink.row(y), 9 * 4);
    const ImageRef source = Image::initWithBitmap(Bitmap(page));

    const CGRect used = usedRect(*source, 10);
    // The ink fills rows 12 to 18 from the top, so the bottom edge is at 30 - 1 - 18 = 11.
    ASSERT_EQ(used, CGRectMake(5, 30 - 1 - 18, 9, 7));
    // Only the size is passed on, so the call has to find the position of the ink itself, with the
    // same tolerance.
    const ImageRef trimmed = scaleImageToSize(*source, used.size, true, 10, false, false);
    ASSERT_TRUE(trimmed);
    EXPECT_TRUE(testing::sameBytes(getCGImageRef(*trimmed), ink));
}

TEST(ScaleImageToSize, RaisesTheTrimErrorForAPictureWithoutContent)
{
    for (const Bitmap &empty : { picture(30, 20, { 255, 255, 255, 0 }), picture(1, 1, { 1, 2, 3, 255 }) }) {
        const ImageRef source = Image::initWithBitmap(empty);
        // The search itself does not throw here; it returns a size that is not positive, 0 x 0 for
        // the single pixel, and the trimming call must reject it.
        const CGRect used = usedRect(*source, 10);
        EXPECT_THROW(scaleImageToSize(*source, used.size, true, 10, false, false), TrimError);
    }
    // An image that holds no picture already fails in the search.
    EXPECT_THROW(usedRect(*Image::init(), 10), TrimError);
}

} // namespace
} // namespace lustrava

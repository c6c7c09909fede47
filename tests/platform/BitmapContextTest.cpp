#include "platform/BitmapContext.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace lustrava;

namespace {

// A picture of valid premultiplied pixels, some clear, some opaque, most in between.
Bitmap seededPicture(int width, int height, unsigned seed)
{
    QImage image = allocateResultImage(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const int alpha = int(random() % 3 == 0 ? 255 : random() % 256);
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(random() % (alpha + 1));
            p[3] = uchar(alpha);
        }
    }
    return Bitmap(image);
}

struct PlacedCase
{
    const char *name;
    int canvasWidth, canvasHeight;
    int width, height;
    int x, y; // drawing coordinates: y from the bottom
};

// An unscaled picture drawn on a canvas whose memory holds garbage: every pixel outside it must come out
// transparent, every pixel inside it the picture's own. Margins left and right, edges, clipping and
// one-pixel pictures are where a partial clearing of the rows would go wrong.
TEST(BitmapContextTest, UnscaledPictureOnFreshCanvasLeavesEverythingElseTransparent)
{
    const PlacedCase cases[] = {
        { "margins both sides", 11, 5, 5, 3, 3, 1 },    { "at the left edge", 11, 5, 5, 3, 0, 0 },
        { "at the right edge", 11, 5, 5, 5, 6, 0 },     { "clipped on the left", 7, 3, 4, 2, -2, 1 },
        { "clipped on the right", 7, 3, 4, 3, 5, 0 },   { "one pixel in the middle", 9, 4, 1, 1, 4, 2 },
        { "one pixel at the left", 9, 1, 1, 1, 0, 0 },  { "one pixel at the right", 9, 1, 1, 1, 8, 0 },
        { "one pixel on one pixel", 1, 1, 1, 1, 0, 0 }, { "full width", 6, 4, 6, 2, 0, 1 },
    };
    unsigned seed = 1;
    for (const PlacedCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = BitmapContext::create(c.canvasWidth, c.canvasHeight);
        ASSERT_TRUE(canvas);
        // Fill the unwritten rows with garbage through the producer's view; their state stays unwritten.
        QImage garbage = canvas->rowsView(0, c.canvasHeight);
        garbage.fill(0xa5c3e17bu);
        const Bitmap picture = seededPicture(c.width, c.height, seed++);
        canvas->drawBitmap(picture, QRectF(c.x, c.y, c.width, c.height));
        const Bitmap result = canvas->makeBitmap();
        ASSERT_EQ(result.width(), c.canvasWidth);
        ASSERT_EQ(result.height(), c.canvasHeight);
        const int top = c.canvasHeight - c.y - c.height;
        for (int y = 0; y < c.canvasHeight; ++y) {
            for (int x = 0; x < c.canvasWidth; ++x) {
                const bool inside = x >= c.x && x < c.x + c.width && y >= top && y < top + c.height;
                const uchar zero[4] = {};
                const uchar *expected = inside ? picture.row(y - top) + (x - c.x) * 4 : zero;
                EXPECT_EQ(std::memcmp(result.row(y) + x * 4, expected, 4), 0) << "pixel " << x << ", " << y;
            }
        }
    }
}

} // namespace

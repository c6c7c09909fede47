/*
 * Exercises reference-colour keying, where the top-left pixel gives the colour and pixels with the
 * same three colour bytes lose their alpha. Small pictures set byte by byte pin down which pixels
 * match. A large page is then compared with a plain loop, both directly and through the filter
 * image. An empty picture must come out empty on both routes.
 */
#include "sources/ColorKeying.h"

#include "Pictures.h"

#include "render/Compositor.h"

#include <gtest/gtest.h>

#include <array>

namespace lustrava {
namespace {

using testing::pixel;

using Pixel = std::array<uchar, 4>;

Bitmap bitmapOf(const std::vector<Pixel> &pixels, int width)
{
    // The pixel count has to be a multiple of the width: the division drops a remainder, and the
    // copy loop would then write past the last row.
    const int height = int(pixels.size()) / width;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int i = 0; i < int(pixels.size()); ++i)
        std::copy(pixels[i].begin(), pixels[i].end(), image.scanLine(i / width) + (i % width) * 4);
    return Bitmap(image);
}

Pixel at(const Bitmap &b, int x, int y)
{
    const uchar *p = pixel(b, x, y);
    return { p[0], p[1], p[2], p[3] };
}

TEST(ColorKeying, KeysExactlyTheReferenceColourWhateverItsAlpha)
{
    const Pixel reference { 10, 20, 30, 255 };
    // Four pixels to a row, so (0, 1) is the reference at alpha 128 and (1, 1) the reference at
    // alpha 30.
    const std::vector<Pixel> pixels {
        reference,           { 11, 20, 30, 255 }, { 10, 19, 30, 255 },   { 10, 20, 31, 255 },
        { 10, 20, 30, 128 }, { 10, 20, 30, 30 },  { 200, 100, 50, 255 }, { 0, 0, 0, 0 },
    };
    const Bitmap keyed = keyReferenceColor(bitmapOf(pixels, 4));
    ASSERT_FALSE(keyed.isNull());
    ASSERT_TRUE(keyed.isResultLayout());
    const Pixel cleared { 10, 20, 30, 0 };
    // The reference matches itself; alpha is not compared.
    EXPECT_EQ(at(keyed, 0, 0), cleared);
    EXPECT_EQ(at(keyed, 0, 1), cleared);
    EXPECT_EQ(at(keyed, 1, 1), cleared);
    // One step away in any colour byte is copied unchanged, as is every other pixel.
    for (const auto &[x, y] : { std::pair { 1, 0 }, { 2, 0 }, { 3, 0 }, { 2, 1 }, { 3, 1 } })
        EXPECT_EQ(at(keyed, x, y), pixels[y * 4 + x]) << x << "," << y;
}

TEST(ColorKeying, MatchesAPlainLoopOnAFullPageAndThroughTheFilterImage)
{
    QImage page = testing::randomBitmap(1200, 700, 7, true).image();
    // Half the pixels in the reference colour, as on a text page.
    const quint32 referenceWord = *reinterpret_cast<const quint32 *>(page.constBits());
    // The start column is 0 on even rows and 1 on odd ones, which gives a checkerboard. Pixel (0,
    // 0) is only overwritten with itself, so the reference stays the same.
    for (int y = 0; y < page.height(); ++y)
        for (int x = (y * 7) % 2; x < page.width(); x += 2)
            reinterpret_cast<quint32 *>(page.scanLine(y))[x] = referenceWord;
    const Bitmap source(page);

    // A deep copy, so clearing alpha in it leaves the page that ref points into untouched.
    QImage expected = page.copy();
    const uchar *ref = page.constBits();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            uchar *p = expected.scanLine(y) + x * 4;
            if (p[0] == ref[0] && p[1] == ref[1] && p[2] == ref[2])
                p[3] = 0;
        }

    const Bitmap keyed = keyReferenceColor(source);
    EXPECT_TRUE(testing::sameBytes(keyed, Bitmap(expected)));
    const FilterImage filtered = CreateColorKeyedImage(FilterImage::imageWithCGImage(source));
    ASSERT_FALSE(filtered.isNull());
    EXPECT_EQ(filtered.extent(), QRectF(0, 0, 1200, 700));
    EXPECT_TRUE(testing::sameBytes(CreateRenderedImage(filtered), Bitmap(expected)));
}

TEST(ColorKeying, GivesNoneForNoPicture)
{
    EXPECT_TRUE(keyReferenceColor(Bitmap()).isNull());
    EXPECT_TRUE(CreateColorKeyedImage(FilterImage()).isNull());
}

} // namespace
} // namespace lustrava

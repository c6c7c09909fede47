/*
 * Scales pictures of one or two plain colours into a 100 x 100 canvas and reads back pixels to see
 * where the picture landed. Fit keeps the whole picture and leaves a margin; cover fills the
 * canvas and cuts off what overhangs, with the align code choosing which part stays. The frame
 * option is checked for both, and the last test covers sizes that can't be drawn.
 */
#include "ImageFixtures.h"

#include "library/imageutil/FitAndCover.h"

#include "library/text/SystemLog.h"

#include <gtest/gtest.h>

namespace lustrava {

namespace {

using namespace testing;
using namespace NSImageExtensions;

// Colours for building the pictures; results are compared with redPixel and bluePixel, which hold
// the components in r, g, b, a order.
const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);

TEST(FitAndCover, FitCentresThePictureAndLeavesTheRestTransparent)
{
    struct Case
    {
        int w, h;
        QRect drawn; // in pixel rows, y down
    };
    // 200 x 100 is halved to 100 x 50, which leaves (100 - 50) / 2 = 25 clear rows above and
    // below. The 50 x 50 picture is enlarged to fill the canvas.
    const Case cases[] = {
        { 200, 100, QRect(0, 25, 100, 50) },
        { 100, 200, QRect(25, 0, 50, 100) },
        { 50, 50, QRect(0, 0, 100, 100) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        ImageRef fitted = scaledImageToFitSize(*solidImage(c.w, c.h, 255, 0, 0), { 100, 100 });
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->size(), QSizeF(100, 100));
        const QImage pixels = pixelsOf(*fitted);
        ASSERT_EQ(pixels.size(), QSize(100, 100));
        for (int row = 0; row < 100; ++row)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(at(pixels, x, row), c.drawn.contains(x, row) ? redPixel : clearPixel)
                    << x << ", " << row;
    }
}

TEST(FitAndCover, FitWithBoxBacksWhiteAndFramesBlack)
{
    // A fully transparent picture shows the white backing; the frame line straddles the picture's edge.
    ImageRef boxed = scaledImageToFitSize(*solidImage(200, 100, 0, 0, 0, 0), { 100, 100 }, 3, true);
    ASSERT_TRUE(boxed);
    const QImage pixels = pixelsOf(*boxed);
    EXPECT_EQ(at(pixels, 50, 50), (Rgba { 255, 255, 255, 255 }));
    // Row 10 lies in the margin above the picture, which starts at row 25: the white backing
    // covers the picture's area, not the whole canvas.
    EXPECT_EQ(at(pixels, 50, 10), clearPixel);
    // Rows just outside and just inside the picture's top and bottom edges.
    for (const auto &[outside, inside] : { std::pair { 24, 25 }, std::pair { 75, 74 } }) {
        // The picture's edges lie at 25 and 75, between the rows of each pair. Outside,
        // half-covering black over nothing gives r = 0 and an alpha near 128; inside, the same
        // black over opaque white gives alpha 255 and a grey. The wide bounds leave room for
        // differences in antialiasing.
        const Rgba outer = at(pixels, 50, outside), inner = at(pixels, 50, inside);
        EXPECT_EQ(outer.r, 0);
        EXPECT_GT(outer.a, 64) << "half the frame lies outside the picture";
        EXPECT_LT(outer.a, 192);
        EXPECT_EQ(inner.a, 255);
        EXPECT_LT(inner.r, 192) << "the inner half darkens the white";
    }
}

TEST(FitAndCover, CoverAlignmentPlacesThePicture)
{
    // Colours seen near the start and the end of the canvas along the axis that overhangs.
    struct Case
    {
        uint64_t align;
        Rgba nearStart, nearEnd;
    };
    // The picture covers the canvas at its own size and overhangs by 100 pixels sideways. Centred,
    // columns 50 to 149 show, red then blue; left-aligned only the red half shows, right-aligned
    // only the blue one. Just the sideways part of a code matters here, so 0, 1 and 5 agree. The
    // codes 9 and 1000 give the left side.
    const Case wide[] = {
        { 0, redPixel, bluePixel },  { 1, redPixel, bluePixel },   { 5, redPixel, bluePixel },
        { 2, redPixel, redPixel },   { 4, redPixel, redPixel },    { 6, redPixel, redPixel },
        { 3, bluePixel, bluePixel }, { 7, bluePixel, bluePixel },  { 8, bluePixel, bluePixel },
        { 9, redPixel, redPixel },   { 1000, redPixel, redPixel },
    };
    ImageRef landscape = twoColourImage(200, 100, red, blue, false);
    for (const Case &c : wide) {
        // 3 is the interpolation quality, not the alignment, which comes last.
        ImageRef covered = scaledImageToCoverSize(*landscape, { 100, 100 }, 3, false, c.align);
        ASSERT_TRUE(covered);
        const QImage pixels = pixelsOf(*covered);
        // Columns 10 and 90 keep well away from the colour change at column 50, so blending there
        // can't affect the result.
        EXPECT_EQ(at(pixels, 10, 50), c.nearStart) << "align " << c.align;
        EXPECT_EQ(at(pixels, 90, 50), c.nearEnd) << "align " << c.align;
    }
    // Top half red: near the canvas top (row 10) and bottom (row 90).
    const Case tall[] = {
        { 0, redPixel, bluePixel },  { 4, redPixel, bluePixel },  { 8, redPixel, bluePixel },
        { 1, redPixel, redPixel },   { 2, redPixel, redPixel },   { 3, redPixel, redPixel },
        { 5, bluePixel, bluePixel }, { 6, bluePixel, bluePixel }, { 7, bluePixel, bluePixel },
        { 9, bluePixel, bluePixel },
    };
    ImageRef portrait = twoColourImage(100, 200, red, blue, true);
    // Now only the vertical part of a code counts, so the groups differ from those above: 3 shows
    // the right end there and the top here. Code 9 gives the bottom; together with the left side
    // above, that is the canvas origin with y up.
    for (const Case &c : tall) {
        ImageRef covered = scaledImageToCoverSize(*portrait, { 100, 100 }, 3, false, c.align);
        ASSERT_TRUE(covered);
        const QImage pixels = pixelsOf(*covered);
        EXPECT_EQ(at(pixels, 50, 10), c.nearStart) << "align " << c.align;
        EXPECT_EQ(at(pixels, 50, 90), c.nearEnd) << "align " << c.align;
    }
}

TEST(FitAndCover, CoverWithBoxDrawsAHalfLineAlongTheBorder)
{
    // The frame runs along the canvas border, so its outer half is cut off. What is left darkens
    // the white in the outermost pixels to about half.
    ImageRef covered = scaledImageToCoverSize(*solidImage(200, 100, 255, 255, 255), { 100, 100 }, 3, true);
    ASSERT_TRUE(covered);
    const QImage pixels = pixelsOf(*covered);
    for (const QPoint edge : { QPoint(0, 50), QPoint(99, 50), QPoint(50, 0), QPoint(50, 99) }) {
        const Rgba band = at(pixels, edge.x(), edge.y());
        EXPECT_EQ(band.a, 255);
        EXPECT_GT(band.r, 64) << "half a line width, blended over the picture";
        EXPECT_LT(band.r, 192);
    }
    // One pixel further in the picture is pure white again, so the line reaches no deeper.
    EXPECT_EQ(at(pixels, 1, 50), (Rgba { 255, 255, 255, 255 }));
}

TEST(FitAndCover, DrawingFailureGivesNoImageAndOneLogLine)
{
    ImageRef picture = solidImage(20, 10, 255, 0, 0);
    // A width of zero leaves nothing to draw on, and 1e6 x 1e6 pixels would take about 4 TB at
    // four bytes each.
    for (const CGSize size : { CGSize { 0, 100 }, CGSize { 1e6, 1e6 } }) {
        for (const bool cover : { false, true }) {
            // A new capture for each call, so that the count below holds the lines of this call
            // alone.
            SystemLogCapture log;
            ImageRef scaled
                = cover ? scaledImageToCoverSize(*picture, size) : scaledImageToFitSize(*picture, size);
            EXPECT_FALSE(scaled);
            // Has to be an ASSERT: with no line logged, front() below would read from an empty
            // list.
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().front().startsWith("Couldn't scale image "))
                << log.lines().front().toStdString();
        }
    }
    // Four failed calls have to leave the source picture's size as it was.
    EXPECT_EQ(picture->size(), QSizeF(20, 10));
}

} // namespace

} // namespace lustrava

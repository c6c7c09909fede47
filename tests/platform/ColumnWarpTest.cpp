/*
 * Checks that a tilted canvas warped in bands has the same bytes as the plain kernels' warp of
 * that canvas held in one image. A layout and a random picture give the canvas in two forms:
 * composed, whose bottom rows are made on request, and whole, with every pixel in memory. Both
 * take the same mapping and target, so they can be compared byte for byte. The last test checks a
 * tile's column table against the mapping's own arithmetic, for canvases too wide to build whole.
 */
#include "Pictures.h"

#include "platform/ColumnWarp.h"
#include "platform/FilterImage.h"
#include "platform/Kernels.h"
#include "platform/Resample.h"
#include "render/Perspective.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// A canvas: a picture at (topX, topY), bottomHeight rows made by a rule at the bottom, transparent elsewhere.
struct Layout
{
    // In the layouts used here the picture ends at or above the first bottom row, so the two never
    // overlap and the order of copying them does not matter.
    int width, height;
    int pictureWidth, pictureHeight, topX, topY;
    int bottomHeight;
    double tilt;
};

// Pixel x of bottom row `row`, premultiplied.
uint32_t madePixel(int x, int row)
{
    // Red and green are taken modulo alpha + 1 and blue is half of alpha, so the pixel is validly
    // premultiplied. For x = 1, row = 0 alpha is 12 and the value 0x0C060103.
    const uint32_t a = uint32_t(x * 7 + row * 13 + 5) % 256;
    const uint32_t r = a ? uint32_t(x * 3 + row) % (a + 1) : 0, g = a ? uint32_t(x + row * 5) % (a + 1) : 0;
    return r | g << 8 | (a / 2) << 16 | a << 24;
}

ComposedCanvas composed(const Bitmap &picture, const Layout &l)
{
    ComposedCanvas canvas;
    canvas.width = l.width;
    canvas.height = l.height;
    canvas.top = picture;
    canvas.topX = l.topX;
    canvas.topY = l.topY;
    canvas.bottomHeight = l.bottomHeight;
    // Row k is wanted only from spans[k].first up to, but not including, spans[k].second. Column
    // `first` sits at the start of each output row, so x is written (x - first) pixels in; pixels
    // outside the span are left alone.
    canvas.bottomBlock = [](int first, int, int firstRow, int rows, uchar *out, qsizetype stride,
                            const std::pair<int, int> *spans) {
        for (int k = 0; k < rows; ++k)
            for (int x = spans[k].first; x < spans[k].second; ++x) {
                const uint32_t v = madePixel(x, firstRow + k);
                std::memcpy(out + k * stride + (x - first) * 4, &v, 4);
            }
    };
    return canvas;
}

// The same canvas made whole.
Bitmap wholeCanvas(const Bitmap &picture, const Layout &l)
{
    QImage image(l.width, l.height, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds undefined bytes, and the parts covered by neither picture nor bottom rows
    // must be transparent.
    image.fill(Qt::transparent);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(image.scanLine(l.topY + y) + l.topX * 4, picture.row(y), size_t(picture.width()) * 4);
    for (int row = 0; row < l.bottomHeight; ++row)
        for (int x = 0; x < l.width; ++x) {
            const uint32_t v = madePixel(x, row);
            std::memcpy(image.scanLine(l.height - l.bottomHeight + row) + x * 4, &v, 4);
        }
    return Bitmap(image);
}

} // namespace

TEST(ColumnWarp, AnyBandsGiveThePlainWarpsBytesAndTouchNothingElse)
{
    // Canvases of several blocks each way and of single rows or columns; a narrow picture far from the
    // strip's left edge; the strongest tilts either way.
    const Layout layouts[] = {
        { 300, 260, 200, 150, 50, 0, 90, 35 },   { 131, 389, 131, 200, 0, 10, 150, 75 },
        { 3, 50, 1, 20, 1, 0, 30, 25 },          { 389, 3, 389, 1, 0, 0, 2, 61.7 },
        { 700, 140, 13, 100, 600, 0, 40, 12.5 }, { 257, 257, 257, 257, 0, 0, 0, 99.9 },
        { 263, 300, 100, 97, 81, 60, 143, 25 },
    };
    // A fixed seed repeats the same pictures and bands on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(41);
    for (const Layout &l : layouts) {
        const std::string what
            = std::to_string(l.width) + "x" + std::to_string(l.height) + " tilt " + std::to_string(l.tilt);
        const Bitmap picture = randomBitmap(l.pictureWidth, l.pictureHeight, rng());
        const TiltCorners k = tiltCorners(l.tilt, l.width, l.height);
        const auto placement = FilterImage::perspectivePlacement(QRectF(0, 0, l.width, l.height), k.topLeft,
                                                                 k.topRight, k.bottomLeft, k.bottomRight);
        ASSERT_TRUE(placement) << what;
        const std::optional<RenderTarget> target = wholePixelTarget(placement->extent);
        ASSERT_TRUE(target) << what;
        // Declared outside the block so that it outlives the kernel override, which ends before
        // the loop sets its own.
        Bitmap plain;
        {
            ScopedKernelsForTesting use(Kernels::Plain);
            plain = warpProjective(wholeCanvas(picture, l), placement->planeToPicture, *target);
        }
        ASSERT_FALSE(plain.isNull()) << what;
        for (Kernels kernels : runnableKernels()) {
            // The plain kernels made the reference.
            if (kernels == Kernels::Plain)
                continue;
            ScopedKernelsForTesting use(kernels);
            const std::optional<ColumnWarp> warp
                = ColumnWarp::make(composed(picture, l), placement->planeToPicture, *target);
            ASSERT_TRUE(warp) << what << " " << kernelsName(kernels);
            // Rows a little apart, the gaps marked; bands of any height from any row.
            const int w = warp->width(), h = warp->height();
            // 36 bytes more than the pixels need. They start as 0xA5 and must still be so after
            // all bands are drawn, which shows writes past a row's end.
            const qsizetype stride = qsizetype(w) * 4 + 36;
            std::vector<uchar> out(size_t(stride) * size_t(h), 0xA5);
            for (int first = 0; first < h;) {
                // From 1 to 300 rows, cut to what is left: with 389 rows, draws of 250 and 200
                // give bands of 250 and 139. Together the bands cover each row once.
                const int count = std::min(h - first, 1 + int(rng() % 300));
                warp->render(first, count, out.data() + first * stride, stride);
                first += count;
            }
            // Counted over the whole picture, so a fault gives one message with its extent and not
            // one for each row.
            int wrong = 0, touched = 0;
            for (int y = 0; y < h; ++y) {
                wrong += std::memcmp(out.data() + y * stride, plain.row(y), size_t(w) * 4) != 0;
                for (qsizetype b = qsizetype(w) * 4; b < stride; ++b)
                    touched += out[size_t(y * stride + b)] != 0xA5;
            }
            EXPECT_EQ(wrong, 0) << what << " " << kernelsName(kernels) << ": rows unlike the plain warp's";
            EXPECT_EQ(touched, 0) << what << " " << kernelsName(kernels) << ": bytes written beside the rows";
        }
    }
}

TEST(ColumnWarp, ATileKeepsTablesOfItsOwnColumnsWhateverTheWidth)
{
    // A tilted canvas one picture row high and up to sixty million columns wide: what the warp keeps
    // per column is the tile's, its size bounded by the tile, and right at the far end.
    if (activeKernels() == Kernels::Plain)
        GTEST_SKIP() << "the plain kernels warp every pixel through the homography";
    std::mt19937 rng(7);
    for (const int width : { 300, 3'000'000, 60'000'000 }) {
        // Only the composed form is made: at sixty million columns and two rows the whole canvas
        // would take 480 MB.
        const Layout l { width, 2, 64, 1, 0, 0, 1, 35 };
        const Bitmap picture = randomBitmap(l.pictureWidth, l.pictureHeight, rng());
        const TiltCorners k = tiltCorners(l.tilt, l.width, l.height);
        const auto placement = FilterImage::perspectivePlacement(QRectF(0, 0, l.width, l.height), k.topLeft,
                                                                 k.topRight, k.bottomLeft, k.bottomRight);
        ASSERT_TRUE(placement);
        const std::optional<RenderTarget> target = wholePixelTarget(placement->extent);
        ASSERT_TRUE(target);
        const std::optional<ColumnWarp> warp
            = ColumnWarp::make(composed(picture, l), placement->planeToPicture, *target);
        ASSERT_TRUE(warp) << width;
        // The limit checked below is 128 × (16 + 12 + 16) = 5632 bytes at all three widths, so a
        // table that grew with the canvas would fail.
        ColumnWarp::ColumnTable table;
        const int last = warp->width() - 1;
        // Rounds down to the start of the last tile: for last = 1000 it is 896. The tile then
        // holds from 1 to 128 real columns.
        const int i0 = last / 128 * 128;
        warp->columnsOf(i0, 128, table);
        // Two doubles, three integers and a quarter of a 64-byte group per column.
        EXPECT_LE(table.bytes(), size_t(128) * (2 * 8 + 3 * 4 + 64 / 4)) << width;
        // The entries from the mapping itself: column i samples the canvas at x = h(X) - 0.5.
        const auto &m = placement->planeToPicture.m;
        for (int i = i0; i <= last; ++i) {
            const double X = target->x0 + i + 0.5;
            // The row's coefficients m[1] and m[7] are left out: a column is taken to sample the
            // same canvas x in every row, which is what lets one table serve them all. Adding 0.5
            // to X and taking it off the result goes from pixel centre to pixel centre.
            const double fx = (m[0] * X + m[2]) / (m[6] * X + m[8]) - 0.5;
            const size_t c = size_t(i - i0);
            // A sample mixes columns floor(fx) and floor(fx) + 1, so it still touches the canvas
            // up to one column outside. At fx = -0.25 column 0 has a weight of 192 in 256.
            const bool inside = fx > -1 && fx < width;
            ASSERT_EQ(table.inside[c] != 0, inside) << width << " column " << i;
            // Next to a whole number a tiny rounding difference may move the floor by one and turn
            // a weight near 256 into one near 0, so such columns are checked for `inside` only.
            if (!inside || std::abs(fx - std::round(fx)) < 1e-6)
                continue;
            EXPECT_EQ(table.x0[c], int(std::floor(fx))) << width << " column " << i;
            // The weight is in 256ths and may be off by half a step: fx = 10.3 gives 76.8, and a
            // stored 77 passes.
            EXPECT_NEAR(table.wx[c], (fx - std::floor(fx)) * 256, 0.5 + 1e-6) << width << " column " << i;
        }
        // A full 128 columns were asked for, so entries beyond the last real column must be marked
        // as outside.
        for (int i = last + 1; i < i0 + 128; ++i)
            EXPECT_EQ(table.inside[size_t(i - i0)], 0) << "past the width";
    }
}

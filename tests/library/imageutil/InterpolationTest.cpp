#include "ImageFixtures.h"

#include "library/imageutil/FitAndCover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace lustrava {

namespace {

using namespace testing;
using namespace NSImageExtensions;

// A premultiplied picture of seeded noise with some transparency, so a wrong tap or weight shows.
QImage noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int a = 128 + int(rng() % 128);
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(rng() % unsigned(a + 1));
            p[3] = uchar(a);
        }
    }
    return image;
}

// Float samples, rows top first, as the reference reads them.
struct Grid
{
    int w, h;
    std::vector<double> v;
    double at(int x, int y, int c) const { return v[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]; }
};

Grid gridOf(const QImage &image)
{
    Grid g { image.width(), image.height(), {} };
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w * 4; ++x)
            g.v.push_back(image.constScanLine(y)[x]);
    return g;
}

// Blocks of bx x by averaged; a block cut by the edge averages the pixels it holds.
Grid blocks(const Grid &g, int bx, int by)
{
    Grid r { (g.w + bx - 1) / bx, (g.h + by - 1) / by, {} };
    for (int Y = 0; Y < r.h; ++Y)
        for (int X = 0; X < r.w; ++X)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                int n = 0;
                for (int y = Y * by; y < std::min(g.h, (Y + 1) * by); ++y)
                    for (int x = X * bx; x < std::min(g.w, (X + 1) * bx); ++x, ++n)
                        sum += g.at(x, y, c);
                r.v.push_back(sum / n);
            }
    return r;
}

// Bilinear at (u, v), pixel centres at k + 0.5, the edge pixels extended.
double bilinearAt(const Grid &g, double u, double v, int c)
{
    const double x = u - 0.5, y = v - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double tx = x - x0, ty = y - y0;
    auto px = [&](int xi, int yi) {
        return g.at(std::clamp(xi, 0, g.w - 1), std::clamp(yi, 0, g.h - 1), c);
    };
    const double top = px(x0, y0) * (1 - tx) + px(x0 + 1, y0) * tx;
    const double bottom = px(x0, y0 + 1) * (1 - tx) + px(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

// What the canvas of cw x ch shows with the picture drawn into d (y up) at the quality code, from the
// rule alone: a pixel is covered when its centre lies in d; none takes the pixel under the centre, low
// is bilinear, medium is bilinear over blocks as large as the whole-pixel shrink.
QImage reference(const QImage &picture, CGRect d, int cw, int ch, uint64_t code)
{
    const Grid source = gridOf(picture);
    const int w = source.w, h = source.h;
    const int bx = code == 4 ? std::max(1, int(std::floor(w / d.size.width))) : 1;
    const int by = code == 4 ? std::max(1, int(std::floor(h / d.size.height))) : 1;
    const Grid reduced = blocks(source, bx, by);
    QImage out(cw, ch, QImage::Format_RGBA8888_Premultiplied);
    out.fill(0);
    for (int row = 0; row < ch; ++row)
        for (int i = 0; i < cw; ++i) {
            const double u = (i + 0.5 - d.origin.x) * w / d.size.width;
            const double up = (ch - row - 0.5 - d.origin.y) * h / d.size.height;
            if (!(u >= 0 && u < w && up >= 0 && up < h))
                continue;
            uchar *p = out.scanLine(row) + i * 4;
            for (int c = 0; c < 4; ++c) {
                const double value = code == 1 ? source.at(int(std::floor(u)), h - 1 - int(std::floor(up)), c)
                                               : bilinearAt(reduced, u / bx, (h - up) / by, c);
                p[c] = uchar(std::lround(value));
            }
        }
    return out;
}

TEST(Interpolation, NoneLowAndMediumFollowTheirFiltersInFitAndCover)
{
    struct Case
    {
        int w, h; // the picture
        CGSize box; // the requested size
    };
    const Case cases[] = {
        { 13, 7, { 40, 22 } }, { 13, 7, { 5, 3 } },  { 29, 31, { 11, 9 } }, { 1, 1, { 7, 5 } },
        { 2, 3, { 17, 13 } },  { 37, 11, { 6, 6 } }, { 5, 5, { 5, 5 } },    { 61, 3, { 19, 7 } },
    };
    unsigned seed = 5;
    for (const Case &c : cases) {
        const QImage picture = noise(c.w, c.h, ++seed);
        ImageRef image = Image::initWithBitmap(Bitmap(picture));
        const CGSize fitted = scaledSizeToFitSize(*image, c.box);
        const CGRect d = CGRectMake((c.box.width - fitted.width) * 0.5, (c.box.height - fitted.height) * 0.5,
                                    fitted.width, fitted.height);
        // Cover, aligned top right: the picture overhangs the canvas and is cut off.
        const CGSize covering = scaledSizeToCoverSize(*image, c.box);
        const CGPoint origin = coverOrigin(3, covering, c.box);
        const CGRect coverRect = CGRectMake(origin.x, origin.y, covering.width, covering.height);
        for (const bool cover : { false, true }) {
            for (const uint64_t code : { 1, 2, 4 }) {
                SCOPED_TRACE(::testing::Message()
                             << c.w << " x " << c.h << (cover ? " covering " : " into ") << c.box.width
                             << " x " << c.box.height << ", quality " << code);
                ImageRef scaled = cover ? scaledImageToCoverSize(*image, c.box, code, false, 3)
                                        : scaledImageToFitSize(*image, c.box, code);
                ASSERT_TRUE(scaled);
                const QImage got = pixelsOf(*scaled);
                const QImage want
                    = reference(picture, cover ? coverRect : d, int(c.box.width), int(c.box.height), code);
                ASSERT_EQ(got.size(), want.size());
                for (int row = 0; row < got.height(); ++row)
                    for (int x = 0; x < got.width() * 4; ++x)
                        ASSERT_LE(std::abs(got.constScanLine(row)[x] - want.constScanLine(row)[x]), 1)
                            << "pixel " << x / 4 << ", " << row << " channel " << x % 4;
            }
        }
    }
}

TEST(Interpolation, NoneKeepsThePicturesOwnColoursWhereHighBlends)
{
    // A one-pixel checker shrunk by a prime factor: nearest picks black or white, the box averages grey.
    QImage checker(21, 21, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ImageRef image = Image::initWithBitmap(Bitmap(checker));
    const QImage nearest = pixelsOf(*scaledImageToFitSize(*image, { 3, 3 }, 1));
    const QImage smooth = pixelsOf(*scaledImageToFitSize(*image, { 3, 3 }, 3));
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x) {
            const Rgba n = at(nearest, x, row), s = at(smooth, x, row);
            EXPECT_TRUE(n.r == 0 || n.r == 255) << n.r;
            EXPECT_GT(s.r, 100) << "the box averages 49 pixels";
            EXPECT_LT(s.r, 155);
        }
}

TEST(Interpolation, HighAndDefaultDrawAsTheDrawingSystem)
{
    const QImage picture = noise(23, 17, 3);
    ImageRef image = Image::initWithBitmap(Bitmap(picture));
    for (const CGSize box : { CGSize { 9, 7 }, CGSize { 50, 31 } }) {
        const QImage high = pixelsOf(*scaledImageToFitSize(*image, box, 3));
        EXPECT_EQ(pixelsOf(*scaledImageToFitSize(*image, box, 0)), high);
        EXPECT_EQ(pixelsOf(*scaledImageToFitSize(*image, box, 99)), high) << "an unknown code";
        EXPECT_NE(pixelsOf(*scaledImageToFitSize(*image, box, 1)), high);
        EXPECT_NE(pixelsOf(*scaledImageToFitSize(*image, box, 2)), high);
    }
}

} // namespace

} // namespace lustrava

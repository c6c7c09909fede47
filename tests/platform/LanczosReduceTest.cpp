// The export reduction against a Lanczos-3 written here from the filter's definition, in double, with no
// fixed-point weights and no rounding between the passes.

#include "Pictures.h"

#include "platform/ExportSize.h"
#include "platform/LanczosReduce.h"
#include "platform/PictureRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

double lanczos3(double t)
{
    if (std::abs(t) >= 3)
        return 0;
    if (t == 0)
        return 1;
    const double a = std::numbers::pi * t, b = a / 3;
    return std::sin(a) / a * std::sin(b) / b;
}

// Output pixel i of an axis of n reduced to m: every source pixel under the filter's three lobes,
// widened by n / m, weights normalised in double.
std::vector<std::pair<int, double>> weights(int n, int m, int i)
{
    const double scale = double(n) / m, centre = (i + 0.5) * scale;
    std::vector<std::pair<int, double>> w;
    double sum = 0;
    for (int x = 0; x < n; ++x) {
        const double t = (x + 0.5 - centre) / scale;
        if (std::abs(t) < 3) {
            w.emplace_back(x, lanczos3(t));
            sum += w.back().second;
        }
    }
    for (auto &p : w)
        p.second /= sum;
    return w;
}

// Across, clamped to the bytes' range; down, clamped; rounded; colour no more than alpha.
Bitmap referenceReduce(const Bitmap &source, int width, int height)
{
    const int n = source.width(), rows = source.height();
    std::vector<double> across(size_t(width) * size_t(rows) * 4);
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < width; ++i)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (const auto &[x, w] : weights(n, width, i))
                    s += pixel(source, x, y)[c] * w;
                across[(size_t(y) * size_t(width) + size_t(i)) * 4 + size_t(c)] = std::clamp(s, 0.0, 255.0);
            }
    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            int v[4];
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (const auto &[y, w] : weights(rows, height, j))
                    s += across[(size_t(y) * size_t(width) + size_t(i)) * 4 + size_t(c)] * w;
                v[c] = int(std::lround(std::clamp(s, 0.0, 255.0)));
            }
            uchar *p = out.scanLine(j) + i * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(std::min(v[c], v[3]));
            p[3] = uchar(v[3]);
        }
    return Bitmap(out);
}

Bitmap reduce(const Bitmap &source, QSize size)
{
    const std::unique_ptr<PictureRows> rows = rowsOfImage(source.image());
    return Bitmap(renderAllRows(*reducedRows(*rows, size)));
}

// A photo-like picture: smooth gradients, a hard edge and a fine pattern, partly transparent.
Bitmap photoLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = x < w / 5 ? 128 : 255;
            const int r = (x * 255) / std::max(1, w - 1);
            const int g = (y * 7 + x * 3) % 256;
            const int b = ((x / 2 + y / 2) % 2) ? 230 : 20;
            uchar *p = image.scanLine(y) + x * 4;
            p[0] = uchar(r * a / 255), p[1] = uchar(g * a / 255), p[2] = uchar(b * a / 255), p[3] = uchar(a);
        }
    return Bitmap(image);
}

struct ReductionCase
{
    const char *name;
    Bitmap source;
    QSize size;
};

// Within one level of the double-precision filter: the one rounding between the passes is worth at most
// half a level times the sum of the second pass's weights, which is under 1.25.
TEST(LanczosReduce, MatchesTheFilterWithinOneLevel)
{
    const ReductionCase cases[] = {
        { "halved photo", photoLike(64, 48), { 32, 24 } },
        { "third, odd sizes", photoLike(61, 37), { 20, 12 } },
        { "only across", photoLike(50, 10), { 17, 10 } },
        { "only down", photoLike(10, 50), { 10, 7 } },
        { "noise, translucent", randomBitmap(40, 30, 7), { 13, 11 } },
        { "to one pixel", randomBitmap(9, 5, 3, true), { 1, 1 } },
        { "hardly smaller", photoLike(40, 40), { 39, 38 } },
    };
    for (const ReductionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap got = reduce(c.source, c.size);
        const Bitmap want = referenceReduce(c.source, c.size.width(), c.size.height());
        ASSERT_EQ(got.width(), c.size.width());
        ASSERT_EQ(got.height(), c.size.height());
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(pixel(got, x, y)[ch] - pixel(want, x, y)[ch]));
        EXPECT_LE(worst, 1);
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_LE(pixel(got, x, y)[ch], pixel(got, x, y)[3])
                        << "premultiplied at " << x << "," << y;
    }
}

TEST(LanczosReduce, FlatColourStaysExactlyFlat)
{
    const Bitmap flat = solidBitmap(77, 53, 10, 120, 200, 230);
    const Bitmap got = reduce(flat, { 23, 19 });
    EXPECT_TRUE(sameBytes(got, solidBitmap(23, 19, 10, 120, 200, 230)));
}

// The bytes never depend on the bands the rows are asked in (nor so on the number of threads).
TEST(LanczosReduce, BandsGiveTheBytesOfTheWhole)
{
    const Bitmap source = photoLike(300, 700);
    const std::unique_ptr<PictureRows> rows = rowsOfImage(source.image());
    const std::unique_ptr<PictureRows> reduced = reducedRows(*rows, { 120, 280 });
    const QImage whole = renderAllRows(*reduced);
    for (const int band : { 1, 3, 64, 280 }) {
        QImage banded(120, 280, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < 280; y += band)
            reduced->render(y, std::min(band, 280 - y), banded.scanLine(y), banded.bytesPerLine());
        EXPECT_TRUE(sameBytes(Bitmap(banded), Bitmap(whole))) << "bands of " << band;
    }
}

TEST(LanczosReduce, FullSizeIsTheSourceItself)
{
    const Bitmap source = randomBitmap(31, 17, 5);
    EXPECT_TRUE(sameBytes(reduce(source, { 31, 17 }), source));
    EXPECT_TRUE(sameBytes(reduce(source, { 40, 90 }), source)) << "never enlarged";
}

struct SizeCase
{
    const char *name;
    QSize full;
    ExportSize size;
    QSize expected;
};

TEST(ExportSize, RoundsToTheNearestPixelAndNeverEnlarges)
{
    const SizeCase cases[] = {
        { "full", { 3584, 3200 }, {}, { 3584, 3200 } },
        { "half", { 3584, 3200 }, { 50, {} }, { 1792, 1600 } },
        // 101 x 0.5 = 50.5 and 51 x 0.5 = 25.5 go up.
        { "halves go up", { 101, 51 }, { 50, {} }, { 51, 26 } },
        // 3 x 0.1 = 0.3 is still a pixel.
        { "at least one pixel", { 3, 1000 }, { 10, {} }, { 1, 100 } },
        { "a third", { 100, 10 }, { 100.0 / 3, {} }, { 33, 3 } },
        // The width binds: 3000 x 800 / 4000 = 600.
        { "box, width binds", { 4000, 3000 }, { 100, { 800, 800 } }, { 800, 600 } },
        // The height binds: 1000 x 600 / 1200 = 500.
        { "box, height binds", { 1000, 1200 }, { 100, { 800, 600 } }, { 500, 600 } },
        { "box larger than the composite", { 640, 480 }, { 100, { 800, 600 } }, { 640, 480 } },
        // 50 % gives 500 x 250; the box 300 x 300 gives 300 x 150, the smaller.
        { "both, the smaller wins", { 1000, 500 }, { 50, { 300, 300 } }, { 300, 150 } },
        { "both, scale smaller", { 1000, 500 }, { 10, { 300, 300 } }, { 100, 50 } },
        { "a box of one pixel", { 1000, 10 }, { 100, { 1, 1 } }, { 1, 1 } },
    };
    for (const SizeCase &c : cases)
        EXPECT_EQ(exportedSize(c.full, c.size), c.expected) << c.name;
}

TEST(ExportSize, ParsesOnlySoundValues)
{
    EXPECT_EQ(parseScalePercent(QStringLiteral("50")), 50.0);
    EXPECT_EQ(parseScalePercent(QStringLiteral("0.5")), 0.5);
    EXPECT_EQ(parseScalePercent(QStringLiteral("100")), 100.0);
    for (const char *bad : { "0", "-5", "100.5", "150", "abc", "", "nan", "inf", "50%" })
        EXPECT_FALSE(parseScalePercent(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(parseMaxSize(QStringLiteral("800x600")), QSize(800, 600));
    EXPECT_EQ(parseMaxSize(QStringLiteral("800X600")), QSize(800, 600));
    EXPECT_EQ(parseMaxSize(QString::fromUtf8("800×600")), QSize(800, 600));
    for (const char *bad : { "800", "0x600", "800x0", "-800x600", "800x", "x600", "8.5x6", "800x600x2",
                             "99999999x5", "axb", "" })
        EXPECT_FALSE(parseMaxSize(QString::fromUtf8(bad))) << bad;
}

} // namespace

// Rows whose spans are made alone; a whole row is refused, as from a source too wide to make one.
class SpanOnlyRows final : public PictureRows
{
public:
    int width() const override { return 1 << 20; }
    int height() const override { return 3; }
    void render(int, int, uchar *out, qsizetype) const override
    {
        ++wholeRows;
        std::memset(out, 0, 4);
    }
    void renderSpan(int y, int first, int count, uchar *out) const override
    {
        for (int k = 0; k < count; ++k) {
            const uint32_t v = uint32_t(first + k) * 2654435761u + uint32_t(y);
            std::memcpy(out + qsizetype(k) * 4, &v, 4);
        }
    }
    mutable int wholeRows = 0;
};

TEST(LanczosReduce, AtItsOwnSizeASpanIsTheSourcesSpanAlone)
{
    const SpanOnlyRows source;
    const std::unique_ptr<PictureRows> same = reducedRows(source, QSize(source.width(), source.height()));
    ASSERT_TRUE(same);
    std::vector<uchar> got(4 * 1000), expected(4 * 1000);
    same->renderSpan(2, 700'000, 1000, got.data());
    source.renderSpan(2, 700'000, 1000, expected.data());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(source.wholeRows, 0) << "a whole row made for a span of it";
}

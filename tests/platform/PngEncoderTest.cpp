#include "Pictures.h"
#include "PngChunks.h"

#include "platform/Kernels.h"
#include "platform/PngEncoder.h"

#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

bool samePixels(const QImage &a, const QImage &b)
{
    return sameBytes(Bitmap(a), Bitmap(b));
}

QByteArray encoded(const QImage &image)
{
    const Result<QByteArray> png = PngEncoder::encode(image);
    EXPECT_TRUE(png) << png.reason().toStdString();
    return png.valueOr({});
}

// What the text road makes: a transparent page with a few flat colours and soft edges, so that long
// runs of zeros meet short busy stretches.
Bitmap flatBitmap(int w, int h, uint32_t seed)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    std::mt19937 rng(seed);
    const uchar colours[3][3] = { { 255, 255, 255 }, { 200, 30, 40 }, { 20, 90, 220 } };
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if ((x / 7 + y / 5) % 4 != 0)
                continue;
            const uchar *c = colours[(x / 23 + y / 17) % 3];
            // Mostly opaque, sometimes an edge pixel of any alpha.
            const int a = rng() % 8 == 0 ? int(rng() % 256) : 255;
            for (int k = 0; k < 3; ++k)
                row[x * 4 + k] = uchar((c[k] * a + 127) / 255);
            row[x * 4 + 3] = uchar(a);
        }
    }
    return Bitmap(image);
}

// Smooth shading with a little grain, as a photo filters.
Bitmap smoothBitmap(int w, int h, uint32_t seed)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int grain = int(rng() % 5);
            row[x * 4 + 0] = uchar((x * 3 + y + grain) & 255);
            row[x * 4 + 1] = uchar((x + y * 2 + grain) & 255);
            row[x * 4 + 2] = uchar((x ^ y) & 255);
            row[x * 4 + 3] = 255;
        }
    }
    return Bitmap(image);
}

// Sizes on either side of a band's edge (a band holds 1 MiB of filtered rows: 373 rows of width 701),
// one pixel wide and tall, primes, and several bands tall.
struct Size
{
    int w, h;
};
const Size sizes[] = { { 1, 1 },     { 1, 257 },   { 257, 1 },   { 3, 7 },      { 64, 33 },
                       { 701, 373 }, { 701, 374 }, { 701, 747 }, { 2000, 300 }, { 131071, 3 } };

// The kinds of picture the encoder's tests make: noise (stored), flat, smooth and transparent (rows of
// zeros).
using Maker = Bitmap (*)(int, int, uint32_t);
const std::pair<const char *, Maker> pictureKinds[] = {
    { "random",
      [](int w, int h, uint32_t seed) {
          return randomBitmap(w, h, seed);
      } },
    { "flat", flatBitmap },
    { "smooth", smoothBitmap },
    { "transparent",
      [](int w, int h, uint32_t) {
          QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
          image.fill(Qt::transparent);
          return Bitmap(image);
      } },
};

TEST(PngEncoder, RoundTripsPremultipliedPixelsExactly)
{
    for (const auto &[kind, make] : pictureKinds)
        for (const Size &s : sizes) {
            SCOPED_TRACE(::testing::Message() << kind << " " << s.w << "x" << s.h);
            const Bitmap picture = make(s.w, s.h, uint32_t(s.w * 31 + s.h));
            const QByteArray png = encoded(picture.image());
            ASSERT_FALSE(png.isEmpty());
            EXPECT_TRUE(samePixels(decoded(png), picture.image()));

            // One valid zlib stream of filtered rows, and every chunk's CRC right.
            EXPECT_EQ(inflateImageData(png).size(), qsizetype(s.h) * (1 + 4 * qsizetype(s.w)));
            const std::vector<Chunk> list = chunks(png);
            ASSERT_GE(list.size(), 4u);
            EXPECT_EQ(list.front().type, "IHDR");
            EXPECT_EQ(list.back().type, "IEND");
            for (const Chunk &c : list)
                EXPECT_TRUE(c.crcOk) << c.type.constData();
        }
}

// Flat pictures compress to a small part of their size; a fault that made every band stored would
// still decode, so the size is held to what zlib's fastest effort makes of the same filtered rows.
TEST(PngEncoder, FlatPicturesStayAboutAsSmallAsZlibMakesThem)
{
    const Bitmap picture = flatBitmap(1500, 1100, 4);
    const QByteArray png = encoded(picture.image());
    const QByteArray rows = inflateImageData(png);
    ASSERT_EQ(rows.size(), 1100 * (1 + 4 * 1500));
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray reference(qsizetype(size), Qt::Uninitialized);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(reference.data()), &size,
                        reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()), 1),
              Z_OK);
    EXPECT_LT(double(png.size()), 1.5 * double(size)) << png.size() << " against " << size;
}

TEST(PngEncoder, KeepsStraightAlphaAndEveryAlphaLevel)
{
    // Each alpha with components from 0 up to alpha: the pixels that exact unpremultiplying must
    // bring back, including alpha 0 and 255.
    QImage picture(256, 256, QImage::Format_RGBA8888_Premultiplied);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            uchar *p = picture.scanLine(a) + c * 4;
            const uchar v = uchar(std::min(a, c));
            p[0] = v, p[1] = uchar(a - v), p[2] = uchar(v / 2), p[3] = uchar(a);
        }
    EXPECT_TRUE(samePixels(decoded(encoded(picture)), picture));

    // Straight input is written as it is.
    QImage straight = randomBitmap(50, 40, 3).image().convertToFormat(QImage::Format_RGBA8888);
    const QImage back = QImage::fromData(encoded(straight), "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(back.size(), straight.size());
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            ASSERT_EQ(back.pixel(x, y), straight.pixel(x, y)) << x << "," << y;
}

TEST(PngEncoder, SameFileForAnyNumberOfThreads)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const Bitmap &picture : { randomBitmap(900, 1400, 5), flatBitmap(1300, 2100, 6) }) {
        pool->setMaxThreadCount(1);
        const QByteArray one = encoded(picture.image());
        pool->setMaxThreadCount(7);
        const QByteArray seven = encoded(picture.image());
        pool->setMaxThreadCount(threads);
        const QByteArray many = encoded(picture.image());
        ASSERT_FALSE(one.isEmpty());
        EXPECT_EQ(one, seven);
        EXPECT_EQ(one, many);
    }
}

// Every form of the kernels makes the file the plain one makes: pictures of noise (stored), flat and
// smooth ones, and transparent ones (rows of zeros), in sizes whose rows are no multiple of the vector
// steps, one pixel, and several bands.
TEST(PngEncoder, SameFileFromEveryFormOfTheKernels)
{
    for (const auto &[kind, make] : pictureKinds)
        for (const Size &s : sizes) {
            SCOPED_TRACE(::testing::Message() << kind << " " << s.w << "x" << s.h);
            const Bitmap picture = make(s.w, s.h, uint32_t(s.w * 17 + s.h));
            QByteArray plain;
            {
                const ScopedKernelsForTesting use(Kernels::Plain);
                plain = encoded(picture.image());
            }
            ASSERT_FALSE(plain.isEmpty());
            EXPECT_TRUE(samePixels(decoded(plain), picture.image()));
            for (Kernels kernels : runnableKernels()) {
                const ScopedKernelsForTesting use(kernels);
                EXPECT_TRUE(encoded(picture.image()) == plain) << kernelsName(kernels);
            }
        }
}

TEST(PngEncoder, RefusesNoPicture)
{
    const Result<QByteArray> png = PngEncoder::encode(QImage());
    EXPECT_FALSE(png);
    EXPECT_FALSE(png.reason().isEmpty());
}

} // namespace

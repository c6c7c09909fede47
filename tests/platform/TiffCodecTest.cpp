#include "Pictures.h"

#include "platform/PictureIO.h"
#include "platform/TiffCodec.h"

#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Tall enough for many strips, each compressed on its own.
TEST(TiffCodec, EveryCompressionRoundTripsAndIsTheSameForAnyNumberOfThreads)
{
    const Bitmap picture = randomBitmap(333, 700, 21);
    const QByteArray before = picture.copyData();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const auto &[compression, code] : { std::pair { TiffCodec::Compression::None, 1 },
                                             { TiffCodec::Compression::LZW, 5 },
                                             { TiffCodec::Compression::Deflate, 8 },
                                             { TiffCodec::Compression::PackBits, 32773 } }) {
        SCOPED_TRACE(code);
        const QByteArray tiff = TiffCodec::encode(picture.image(), compression).valueOr({});
        const Result<TiffCodec::Header> header = TiffCodec::readHeader(tiff);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->compression, code);
        EXPECT_EQ(QSize(header->width, header->height), QSize(333, 700));
        EXPECT_TRUE(header->hasAlpha);
        const Result<QImage> read = PictureIO::readData(tiff);
        ASSERT_TRUE(read.ok()) << read.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), picture));

        pool->setMaxThreadCount(1);
        EXPECT_EQ(TiffCodec::encode(picture.image(), compression).valueOr({}), tiff);
        pool->setMaxThreadCount(threads);
    }
    // The predictor never touches the picture it was given.
    EXPECT_EQ(picture.copyData(), before);
}

// LZW over what the predictor makes of awkward pictures: long runs of zeros (transparent and flat
// areas), runs that cross rows and strips, noise that fills the string table many times over, and
// one-pixel edges. libtiff's reader is the reference.
TEST(TiffCodec, LZWRoundTripsEveryKindOfPicture)
{
    struct Case
    {
        const char *what;
        Bitmap picture;
    };
    QImage stripes(517, 389, QImage::Format_RGBA8888_Premultiplied);
    stripes.fill(Qt::transparent);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = (y / 3) % 7; x < stripes.width(); x += 7 + y % 5) {
            uchar *p = stripes.scanLine(y) + x * 4;
            p[0] = p[3] = uchar(255 - y % 200);
        }
    const Case cases[] = {
        { "one pixel", randomBitmap(1, 1, 2) },
        { "one column", randomBitmap(1, 601, 3) },
        { "one row", randomBitmap(7919, 1, 4) },
        { "transparent", solidBitmap(640, 480, 0, 0, 0, 0) },
        { "opaque white", solidBitmap(3001, 97, 255, 255, 255, 255) },
        { "sparse stripes", Bitmap(stripes) },
        { "noise", randomBitmap(1021, 331, 5) },
        { "opaque noise", randomBitmap(257, 263, 6, true) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<QByteArray> tiff = TiffCodec::encode(c.picture.image(), TiffCodec::Compression::LZW);
        ASSERT_TRUE(tiff) << tiff.reason().toStdString();
        const Result<QImage> read = PictureIO::readData(*tiff);
        ASSERT_TRUE(read.ok()) << read.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), c.picture));
    }
}

// Smooth shading with grain under an alpha that fades to nothing and has transparent holes, as a
// composite has: the predictor makes small differences, which grow long strings, and runs of zeros of
// every length, some across rows and strips.
Bitmap fadingPicture(int w, int h, uint32_t seed)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        const int fade = 255 - 255 * y / std::max(1, h - 1);
        for (int x = 0; x < w; ++x) {
            const bool hole = (x / 13 + y / 7) % 5 == 0;
            const int a = hole ? 0 : fade;
            const int grain = int(rng() % 7) - 3;
            const int base[3] = { int(120 + 60 * std::sin(x / 37.0 + y / 53.0)), 90 + (x * 3 + y) % 40,
                                  int(100 + 50 * std::cos(y / 29.0)) };
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = uchar(std::clamp(base[c] + grain, 0, 255) * a / 255);
            row[x * 4 + 3] = uchar(a);
        }
    }
    return Bitmap(image);
}

// The clipboard's LZW over a seeded scan of sizes: strips parsed four together, the ones left over
// alone, a last strip shorter than the others, one-pixel rows and columns. libtiff and Qt's reader
// both give back the picture's bytes, and the file is the same for one thread as for many.
TEST(TiffCodec, LZWOfEveryStripLayoutReadsBackTheSameForAnyNumberOfThreads)
{
    struct Case
    {
        int width, height;
        bool noise;
    };
    // Rows per strip are 65536 / width, at least one: from one strip to seventeen.
    const Case cases[] = { { 1, 1, false },     { 2, 65537, false },  { 257, 1300, false },
                           { 1021, 600, true }, { 1021, 577, false }, { 4099, 97, false },
                           { 65537, 3, false }, { 6007, 4, true },    { 173, 1531, true } };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    uint32_t seed = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const Bitmap picture
            = c.noise ? randomBitmap(c.width, c.height, ++seed) : fadingPicture(c.width, c.height, ++seed);
        const Result<QByteArray> tiff = TiffCodec::encode(picture.image(), TiffCodec::Compression::LZW);
        ASSERT_TRUE(tiff) << tiff.reason().toStdString();
        const Result<QImage> read = PictureIO::readData(*tiff);
        ASSERT_TRUE(read.ok()) << read.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), picture));
        const QImage qt = QImage::fromData(*tiff, "TIFF");
        ASSERT_FALSE(qt.isNull());
        EXPECT_TRUE(sameBytes(Bitmap(qt.convertToFormat(QImage::Format_RGBA8888_Premultiplied)), picture));

        pool->setMaxThreadCount(1);
        EXPECT_EQ(TiffCodec::encode(picture.image(), TiffCodec::Compression::LZW).valueOr({}), *tiff);
        pool->setMaxThreadCount(threads);
    }
}

TEST(TiffCodec, RefusesWhatIsNotTIFF)
{
    const Result<TiffCodec::Header> header = TiffCodec::readHeader("II*\0garbage");
    EXPECT_FALSE(header);
    EXPECT_FALSE(header.reason().isEmpty());
    const Result<QByteArray> none = TiffCodec::encode(QImage(), TiffCodec::Compression::LZW);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.reason().isEmpty());
}

} // namespace

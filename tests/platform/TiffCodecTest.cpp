#include "Pictures.h"

#include "platform/PictureIO.h"
#include "platform/TiffCodec.h"

#include <QThreadPool>

#include <gtest/gtest.h>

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

/*
 * Encodes one picture with four compressions, reads it back and compares the bytes, then encodes
 * it again on a single thread and expects the same file. A second test checks that bad data and a
 * null image are refused with a reason.
 */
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
        const std::optional<TiffCodec::Header> header = TiffCodec::readHeader(tiff);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->compression, code);
        EXPECT_EQ(QSize(header->width, header->height), QSize(333, 700));
        EXPECT_TRUE(header->hasAlpha);
        const PictureIO::ReadResult read = PictureIO::readData(tiff);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(read.image), picture));

        // The global pool is changed just for this call and set back before the next compression.
        // The ASSERT lines come earlier, so a failed one cannot return with the pool still at one
        // thread.
        pool->setMaxThreadCount(1);
        EXPECT_EQ(TiffCodec::encode(picture.image(), compression).valueOr({}), tiff);
        pool->setMaxThreadCount(threads);
    }
    // The predictor never touches the picture it was given.
    EXPECT_EQ(picture.copyData(), before);
}

TEST(TiffCodec, RefusesWhatIsNotTIFF)
{
    QString error;
    // "II*" is how a little-endian TIFF begins, so a matching start must not be enough.
    EXPECT_FALSE(TiffCodec::readHeader("II*\0garbage", &error));
    EXPECT_FALSE(error.isEmpty());
    const Result<QByteArray> none = TiffCodec::encode(QImage(), TiffCodec::Compression::LZW);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.reason().isEmpty());
}

} // namespace

#include "Pictures.h"

#include "platform/PngEncoder.h"

#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

uint32_t bigEndian(const uchar *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk
{
    QByteArray type;
    QByteArray data;
    bool crcOk;
};

std::vector<Chunk> chunks(const QByteArray &png)
{
    std::vector<Chunk> list;
    const auto *p = reinterpret_cast<const uchar *>(png.constData());
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t size = bigEndian(p + at);
        if (at + 12 + qsizetype(size) > png.size())
            break;
        const uLong crc = crc32(0, p + at + 4, uInt(size + 4));
        list.push_back({ png.mid(at + 4, 4), png.mid(at + 8, size), crc == bigEndian(p + at + 8 + size) });
        at += 12 + size;
    }
    return list;
}

// The whole zlib stream of the IDAT chunks, inflated; empty when it is not one valid stream.
QByteArray inflateImageData(const QByteArray &png)
{
    QByteArray stream;
    for (const Chunk &c : chunks(png))
        if (c.type == "IDAT")
            stream += c.data;
    QByteArray out(1 << 16, Qt::Uninitialized), all;
    z_stream zs {};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        result = inflate(&zs, Z_NO_FLUSH);
        all.append(out.constData(), out.size() - qsizetype(zs.avail_out));
    }
    const bool whole = result == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return whole ? all : QByteArray();
}

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

bool samePixels(const QImage &a, const QImage &b)
{
    return sameBytes(Bitmap(a), Bitmap(b));
}

// Sizes on either side of a band's edge, one pixel wide and tall, and several bands tall.
struct Size
{
    int w, h;
};
const Size sizes[] = { { 1, 1 }, { 3, 7 }, { 64, 33 }, { 701, 900 }, { 2000, 300 } };

TEST(PngEncoder, RoundTripsPremultipliedPixelsExactly)
{
    for (const Size &s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
        const Bitmap picture = randomBitmap(s.w, s.h, uint32_t(s.w * 31 + s.h));
        QString error;
        const QByteArray png = PngEncoder::encode(picture.image(), &error);
        ASSERT_FALSE(png.isEmpty()) << error.toStdString();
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
    EXPECT_TRUE(samePixels(decoded(PngEncoder::encode(picture)), picture));

    // Straight input is written as it is.
    QImage straight = randomBitmap(50, 40, 3).image().convertToFormat(QImage::Format_RGBA8888);
    const QImage back
        = QImage::fromData(PngEncoder::encode(straight), "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(back.size(), straight.size());
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            ASSERT_EQ(back.pixel(x, y), straight.pixel(x, y)) << x << "," << y;
}

TEST(PngEncoder, SameFileForAnyNumberOfThreads)
{
    const Bitmap picture = randomBitmap(900, 1400, 5);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QByteArray one = PngEncoder::encode(picture.image());
    pool->setMaxThreadCount(7);
    const QByteArray seven = PngEncoder::encode(picture.image());
    pool->setMaxThreadCount(threads);
    const QByteArray many = PngEncoder::encode(picture.image());
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(one, seven);
    EXPECT_EQ(one, many);
}

TEST(PngEncoder, RefusesNoPicture)
{
    QString error;
    EXPECT_TRUE(PngEncoder::encode(QImage(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

// PNG files written from rows made on demand: the same file as from the whole picture, for any
// thread count, with only a few bands made ahead of what is written, and a failed write that stops.

#include "ThreadCount.h"

#include "Pictures.h"
#include "PngChunks.h"

#include "platform/PictureRows.h"
#include "platform/PictureWriter.h"
#include "platform/PngEncoder.h"
#include "platform/PngRowFilter.h"
#include "testing/WriteFailures.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Premultiplied pixels made from their position alone, with runs of opaque, clear and partly
// transparent stretches; every render call is checked to stay inside the picture.
class MadeRows final : public PictureRows
{
public:
    MadeRows(int w, int h, uint32_t seed) : m_w(w), m_h(h), m_seed(seed) { }
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        if (first < 0 || count <= 0 || first + count > m_h || stride < qsizetype(m_w) * 4)
            outside = true;
        for (int y = first; y < first + count; ++y) {
            uchar *row = out + qsizetype(y - first) * stride;
            for (int x = 0; x < m_w; ++x)
                pixelAt(x, y, row + x * 4);
        }
        int done = furthestRow.load();
        while (done < first + count && !furthestRow.compare_exchange_weak(done, first + count)) { }
        onRender(first);
    }
    void pixelAt(int x, int y, uchar *p) const
    {
        uint32_t v = uint32_t(x) * 0x9e3779b1u ^ uint32_t(y) * 0x85ebca77u ^ m_seed;
        v ^= v >> 15;
        v *= 0x2c1b3c6du;
        v ^= v >> 13;
        const int kind = (x / 37 + y / 11) % 3;
        const int a = kind == 0 ? 255 : kind == 1 ? 0 : int(v >> 24);
        for (int c = 0; c < 3; ++c)
            p[c] = uchar(a == 0 ? 0 : (((v >> (8 * c)) & 255) * uint32_t(a)) / 255);
        p[3] = uchar(a);
    }
    QImage whole() const
    {
        QImage image(m_w, m_h, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                pixelAt(x, y, image.scanLine(y) + x * 4);
        return image;
    }

    mutable std::atomic<bool> outside { false };
    mutable std::atomic<int> furthestRow { 0 };
    std::function<void(int first)> onRender = [](int) {
    };

private:
    int m_w, m_h;
    uint32_t m_seed;
};

// The filtered rows of the whole picture, one after another, as the stream must hold them.
QByteArray filteredRows(const QImage &image)
{
    using PngRows::rowPadding;
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    std::vector<uint8_t> rows(size_t(rowPadding + rowBytes) * 2);
    uint8_t *prev = rows.data() + rowPadding, *cur = prev + rowPadding + rowBytes;
    QByteArray out(image.height() * (rowBytes + 1), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        PngRows::straightRow(image.constScanLine(y), image.width(), true, cur);
        PngRows::filterRow(cur, prev, rowBytes, reinterpret_cast<uint8_t *>(out.data()) + y * (rowBytes + 1));
        std::swap(prev, cur);
    }
    return out;
}

QByteArray streamed(const PictureRows &rows)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const Status written = PngEncoder::write(rows, buffer);
    EXPECT_TRUE(written) << written.reason().toStdString();
    return bytes;
}

using lustrava::testing::ThreadCount;

// A device that records what it is given and refuses everything after a number of bytes, as a disk
// does when it fills up.
class FillingDevice final : public QIODevice
{
public:
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    std::atomic<int> writes { 0 };
    QByteArray bytes;
    // Runs before each write, with the number of writes before it.
    std::function<void(int)> beforeWrite = [](int) {
    };

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (qint64(bytes.size()) + size > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        beforeWrite(writes.load());
        bytes.append(data, size);
        ++writes;
        return size;
    }

private:
    qint64 m_room;
};

// Band edges fall at 1 MiB of filtered rows: 373 rows at width 701, 4080 at width 64. Odd and prime
// sizes, one pixel either way, and band counts that no thread count here divides.
struct Case
{
    int w, h;
};
const Case cases[] = { { 1, 1 },
                       { 1, 300007 },
                       { 3, 2 },
                       { 701, 372 },
                       { 701, 374 },
                       { 701, 373 * 5 + 1 },
                       { 64, 4080 * 7 - 3 },
                       { 1999, 1301 },
                       { 262147, 2 } };

TEST(PngStream, RowsGiveTheFileOfTheirWholePictureForAnyThreadCount)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const MadeRows rows(c.w, c.h, uint32_t(c.w * 7 + c.h));
        const QImage whole = rows.whole();
        QByteArray first;
        for (const int threads : { 1, 3, 4, 7 }) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const ThreadCount count(threads);
            const QByteArray png = streamed(rows);
            ASSERT_FALSE(png.isEmpty());
            if (first.isEmpty()) {
                first = png;
                // Filtered as if the picture were one band, pixels that come back exactly, and the
                // whole picture's encoding byte for byte.
                EXPECT_EQ(inflateImageData(png), filteredRows(whole));
                const QImage back = QImage::fromData(png, "PNG").convertToFormat(whole.format());
                EXPECT_TRUE(sameBytes(Bitmap(back), Bitmap(whole)));
                const Result<QByteArray> fromImage = PngEncoder::encode(whole);
                ASSERT_TRUE(fromImage);
                EXPECT_EQ(*fromImage, png);
                const Result<QByteArray> inMemory = PngEncoder::encode(rows);
                ASSERT_TRUE(inMemory);
                EXPECT_EQ(*inMemory, png);
            } else {
                EXPECT_EQ(png, first);
            }
        }
        EXPECT_FALSE(rows.outside);
        EXPECT_EQ(rows.furthestRow.load(), c.h);
    }
}

TEST(PngStream, MakesOnlyAFewBandsAheadOfTheFile)
{
    const int threads = 3, rowsPerBand = 4080, bands = 41;
    const ThreadCount count(threads);
    MadeRows rows(64, rowsPerBand * bands - 5, 9);
    FillingDevice device(qint64(1) << 40);
    // Writes are the signature with the header chunks, then one per band.
    int furthestAhead = -bands;
    std::mutex lock;
    rows.onRender = [&](int first) {
        const int band = (first + 1) / rowsPerBand, written = device.writes.load() - 1;
        const std::lock_guard guard(lock);
        furthestAhead = std::max(furthestAhead, band - written);
    };
    // A slow disk at the first band gives the other threads every chance to run ahead.
    device.beforeWrite = [](int before) {
        if (before == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    const Status written = PngEncoder::write(rows, device);
    ASSERT_TRUE(written) << written.reason().toStdString();
    EXPECT_EQ(device.writes.load(), 1 + bands + 1);
    EXPECT_LE(furthestAhead, 3 * threads);
    EXPECT_TRUE(sameBytes(
        Bitmap(QImage::fromData(device.bytes, "PNG").convertToFormat(QImage::Format_RGBA8888_Premultiplied)),
        Bitmap(rows.whole())));
}

TEST(PngStream, AFailedWriteStopsTheBandsAndGivesTheDevicesReason)
{
    const ThreadCount count(4);
    for (const qint64 room : { qint64(0), qint64(100), qint64(3'000'000) }) {
        SCOPED_TRACE(room);
        const MadeRows rows(701, 373 * 60, 3);
        FillingDevice device(room);
        const Status written = PngEncoder::write(rows, device);
        EXPECT_FALSE(written);
        EXPECT_EQ(written.reason(), "No space left on device");
        // Nowhere near the end of the picture was made.
        EXPECT_LT(rows.furthestRow.load(), 373 * 40);
    }
}

TEST(PngStream, FilesFromRowsAreWrittenSafelyInEveryFormat)
{
    QTemporaryDir dir;
    const MadeRows rows(523, 811, 5);
    const QImage whole = rows.whole();
    for (const char *format : { "png", "tiff", "bmp" }) {
        SCOPED_TRACE(format);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("out.") + format);
        ASSERT_TRUE(PictureWriter::writeFile(rows, path, format, {}));
        const Result<QByteArray> expected = PictureWriter::encode(whole, format, {});
        ASSERT_TRUE(expected);
        EXPECT_EQ(fileBytes(path), *expected);
        const Result<QByteArray> encoded = PictureWriter::encode(rows, format, {});
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, *expected);
    }

    // A disk that fills up part way through: the reason, the old file as it was, nothing left beside it.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("old.png"));
    ASSERT_TRUE(writeBytes(path, "the picture saved before"));
    const MadeRows big(1500, 2000, 8);
    {
        const ThreadCount count(2);
        const FileSizeLimit limit(300'000);
        const Status written = PictureWriter::writeFile(big, path, "png", {});
        EXPECT_FALSE(written);
        EXPECT_FALSE(written.reason().isEmpty());
    }
    EXPECT_EQ(fileBytes(path), "the picture saved before");
    EXPECT_LT(big.furthestRow.load(), 2000);
    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, QStringList({ "old.png", "out.bmp", "out.png", "out.tiff" }));
}

TEST(PngStream, RefusesNoRows)
{
    for (const Case &c : { Case { 0, 5 }, Case { 5, 0 } }) {
        const MadeRows rows(c.w, c.h, 1);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(PngEncoder::write(rows, buffer));
        EXPECT_TRUE(buffer.data().isEmpty());
        EXPECT_FALSE(PictureWriter::encode(rows, "png", {}));
        EXPECT_FALSE(PictureWriter::encode(rows, "tiff", {}));
    }
}

} // namespace

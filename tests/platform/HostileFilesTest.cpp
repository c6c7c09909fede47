#include "ReadingFixtures.h"

#include "platform/PictureIO.h"
#include "platform/codecs/Codecs.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const std::array<QColor, 4> colours
    = { QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(240, 240, 240) };

const QString unreadFormat = QStringLiteral("The file holds no picture in a format Lustrava reads.");

QByteArray be32(quint32 v)
{
    QByteArray out;
    putBigEndian(out, v, 4);
    return out;
}

QByteArray pngChunk(const char *type, const QByteArray &data, quint32 claimedLength = 0)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc
        = quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    return be32(claimedLength ? claimedLength : quint32(data.size())) + body + be32(crc);
}

QByteArray deflated(const QByteArray &raw)
{
    uLongf length = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length,
              reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 9);
    out.resize(qsizetype(length));
    return out;
}

// An 8-bit grey (or RGB) PNG of w × h zero pixels, with extra chunks before its image data.
QByteArray greyPng(quint32 w, quint32 h, const QByteArray &extra = {}, bool rgb = false)
{
    const QByteArray header
        = be32(w) + be32(h) + QByteArray(rgb ? "\x08\x02\x00\x00\x00" : "\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra
        + pngChunk("IDAT", deflated(QByteArray(qsizetype(((rgb ? 3 : 1) * w + 1) * h), '\0')))
        + pngChunk("IEND", {});
}

// An RGB PNG whose embedded profile Qt finds fault with (its illuminant is not D50).
QByteArray pngWithOddProfile()
{
    QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    for (int i = 68; i < 80; ++i)
        profile[i] = char(0x7f);
    return greyPng(4, 4, pngChunk("iCCP", QByteArray("odd\0\0", 5) + deflated(profile)), true);
}

// A raw JPEG 2000 codestream of a w × h picture in one tile, from our writer's JP2 file.
QByteArray codestream(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(90, 140, 200));
    const QByteArray jp2 = writeJpeg2000(image, 1.0, true).valueOr({});
    EXPECT_FALSE(jp2.isEmpty());
    return jp2.mid(jp2.indexOf(QByteArray("\xff\x4f\xff\x51", 4)));
}

// The codestream's picture size rewritten, its tiles left as they were.
QByteArray widened(QByteArray j2k, quint32 w, quint32 h)
{
    j2k.replace(8, 8, be32(w) + be32(h)); // Xsiz and Ysiz of the SIZ segment
    return j2k;
}

// What the code under test writes to the process's standard error.
class StandardError
{
public:
    StandardError()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    QByteArray take()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        std::rewind(m_file);
        QByteArray text;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            text.append(buffer, qsizetype(n));
        std::fclose(m_file);
        return text;
    }

private:
    int m_saved = -1;
    FILE *m_file = nullptr;
};

} // namespace

// Small files that once cost gigabytes or seconds: each is refused from its headers, or read within
// the decode budget; the big ones are checked by their headers only.
TEST(HostileFiles, SmallFilesClaimingHugePicturesAreRefusedFromTheirHeaders)
{
    const QByteArray j2k = codestream(64, 64);
    QByteArray flipped = j2k;
    flipped[9] = char(uchar(flipped[9]) | 0x10); // one bit of the width: 64 becomes 1,048,640
    QByteArray tiffStrip; // 2 × 97,000,000 RGB pixels in one deflated strip of 17 KB
    {
        QByteArray tiff = "II" + QByteArray("\x2a\x00\x08\x00\x00\x00", 6);
        struct Entry
        {
            quint16 tag, type;
            quint32 count, value;
        };
        const quint32 rows = 97'000'000;
        const Entry entries[] = { { 256, 4, 1, 2 }, { 257, 4, 1, rows }, { 258, 3, 1, 8 },
                                  { 259, 3, 1, 8 }, { 262, 3, 1, 2 },    { 273, 4, 1, 8 + 2 + 10 * 12 + 4 },
                                  { 277, 3, 1, 3 }, { 278, 4, 1, rows }, { 279, 4, 1, 17'000 },
                                  { 284, 3, 1, 1 } };
        putLittle(tiff, 10, 2);
        for (const Entry &e : entries) {
            putLittle(tiff, e.tag, 2);
            putLittle(tiff, e.type, 2);
            putLittle(tiff, e.count, 4);
            putLittle(tiff, e.value, 4);
        }
        putLittle(tiff, 0, 4);
        tiffStrip = tiff + deflated(QByteArray(600'000, '\0')).leftJustified(17'000, '\0');
    }
    QByteArray hugeText = greyPng(4, 4);
    hugeText.insert(33, be32(0x7fffffff) + "tEXt" + "Comment");

    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        { "JPEG 2000 widened, 1 of 41,616 tiles", widened(j2k, 13000, 13000), "holds 1 of its 41616 tiles" },
        { "JPEG 2000 width bit flipped", flipped, "holds 1 of its 16385 tiles" },
        { "TIFF of 97 million rows in a 17 KB strip", tiffStrip, "cannot fill its picture" },
        { "PNG text chunk of 2 GB in 71 bytes", hugeText, "ends before its picture does" },
        { "GIF with a 15000² screen", QByteArray("GIF89a\x98\x3a\x98\x3a\x00\x00\x00\x3b", 14),
          "format Lustrava reads" },
        { "SVG of 15000²", "<svg xmlns='http://www.w3.org/2000/svg' width='15000' height='15000'/>",
          "format Lustrava reads" },
        { "JPEG 2000 over the budget", widened(j2k, 9000, 9000).replace(24, 8, be32(9000) + be32(9000)),
          "more than the 1536 MB Lustrava gives one picture" },
    };
    for (const Case &c : cases) {
        const Result<QImage> read = PictureIO::readData(c.bytes);
        EXPECT_FALSE(read.ok()) << c.what;
        EXPECT_TRUE(read.reason().contains(QLatin1String(c.reason)))
            << c.what << ": " << read.reason().toStdString();
    }

    // Within the budget, by header: the sizes are read, not refused.
    QTemporaryDir dir;
    const std::pair<const char *, QByteArray> big[] = {
        { "eob.bmp", bmpClaiming(encodeAs(quadrants(16, 16, colours), QStringLiteral("bmp")), 16000, 15000) },
        { "zero.png", pngClaiming(greyPng(16, 16), 16000, 15000) },
    };
    for (const auto &[name, bytes] : big) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const Result<QSize> size = PictureIO::probeSize(file.fileName());
        ASSERT_TRUE(size.ok()) << name << ": " << size.reason().toStdString();
        EXPECT_EQ(*size, QSize(16000, 15000)) << name;
    }
    EXPECT_TRUE(decodeBudgetError(16000, 15000, 4, 1 << 20).isEmpty());
}

TEST(HostileFiles, OnlyTheListedFormatsAreRead)
{
    QImage picture(9, 7, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 255));
    const QList<QByteArray> ours = { "jpeg", "jpg", "jp2", "bmp", "png", "tif", "tiff", "psd", "webp" };
    int tried = 0;
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        const QByteArray bytes = encodeWithQt(picture, format.constData());
        if (bytes.isEmpty())
            continue;
        const Result<QImage> read = PictureIO::readData(bytes);
        if (ours.contains(format)) {
            EXPECT_TRUE(read.ok()) << format.constData() << ": " << read.reason().toStdString();
            continue;
        }
        // ICO files hold a BMP or PNG but are not ours; the same goes for PPM, XPM, XBM, WBMP...
        EXPECT_FALSE(read.ok()) << format.constData();
        EXPECT_EQ(read.reason(), unreadFormat) << format.constData();
        ++tried;
    }
    EXPECT_GT(tried, 3);

    // An SVG that would draw a local picture into the composite is not read at all.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(picture.save(secret));
    const QByteArray svg
        = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
          "width='9' height='7'><image xlink:href='"
        + secret.toUtf8() + "' width='9' height='7'/></svg>";
    const Result<QImage> read = PictureIO::readData(svg);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.reason(), unreadFormat);
}

TEST(HostileFiles, LibraryMessagesNeverReachTheTerminal)
{
    const QByteArray png = encodeAs(quadrants(40, 30, colours), QStringLiteral("png"));
    QByteArray badCrc = png;
    badCrc[40] = char(badCrc[40] ^ 0x55); // inside the image data
    QByteArray tiff = encodeAs(quadrants(40, 30, colours), QStringLiteral("tif"));
    QByteArray unknownTag = tiff; // the first entry's tag becomes one libtiff does not know
    unknownTag[quint32(uchar(tiff[4]) | uchar(tiff[5]) << 8) + 2] = char(0x99);
    unknownTag[quint32(uchar(tiff[4]) | uchar(tiff[5]) << 8) + 3] = char(0xc7);
    const QByteArray jpeg = encodeAs(quadrants(40, 32, colours), QStringLiteral("jpg"));
    const QByteArray inputs[] = {
        png.left(png.size() / 2),
        badCrc,
        png.left(40),
        tiff.left(tiff.size() / 2),
        unknownTag,
        tiff.left(30),
        jpeg.left(jpeg.size() / 2),
        codestream(32, 32).left(200),
        bmpClaiming(encodeAs(quadrants(8, 8, colours), QStringLiteral("bmp")), 9, 9),
        pngWithOddProfile(),
    };
    StandardError captured;
    int refused = 0;
    for (const QByteArray &bytes : inputs) {
        const Result<QImage> read = PictureIO::readData(bytes);
        refused += read.ok() ? 0 : 1;
    }
    const QByteArray text = captured.take();
    EXPECT_TRUE(text.isEmpty()) << text.constData();
    EXPECT_GE(refused, 7);
    EXPECT_TRUE(PictureIO::readData(pngWithOddProfile()).ok()); // without its profile
}

// Damaged BMP headers are refused with what is wrong; none gives a picture of stray memory.
TEST(HostileFiles, DamagedBmpHeadersAreRefused)
{
    const QByteArray bmp = encodeAs(quadrants(16, 8, colours), QStringLiteral("bmp"));
    const auto withInfoSize = [&](quint32 size) {
        QByteArray b = bmp;
        QByteArray field;
        putLittle(field, size, 4);
        return b.replace(14, 4, field);
    };
    const auto withDataStart = [&](quint32 at) {
        QByteArray b = bmp;
        QByteArray field;
        putLittle(field, at, 4);
        return b.replace(10, 4, field);
    };
    const std::pair<QByteArray, const char *> cases[] = {
        { withInfoSize(0).left(60), "header is damaged (an information block of 0 bytes)" },
        { withInfoSize(0), "header is damaged (an information block of 0 bytes)" },
        { withInfoSize(41), "an information block of 41 bytes" },
        { bmp.left(30), "ends inside its header" },
        { bmp.left(bmp.size() - 40), "ends before its picture does" },
        { withDataStart(quint32(bmp.size()) + 10), "ends before its picture does" },
        { withDataStart(20), "its picture data would start at byte 20" },
    };
    for (const auto &[bytes, reason] : cases) {
        const Result<QImage> read = PictureIO::readData(bytes);
        EXPECT_FALSE(read.ok()) << reason;
        EXPECT_TRUE(read.reason().contains(QLatin1String(reason))) << read.reason().toStdString();
    }
}

TEST(HostileFiles, ANamedPipeIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    const Result<QImage> read = PictureIO::readFile(path);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.reason(), QStringLiteral("The path is not a regular file."));
    EXPECT_FALSE(PictureIO::probeSize(path).ok());
}

// Valid files that were once refused, beyond the generated set: an EXIF orientation of count 2, and
// JPEG 2000 in e-sYCC (its colour box says so; the samples are luma and colour differences).
TEST(HostileFiles, UnusualButValidFilesAreRead)
{
    // Orientation 6 turns 32 × 16 into 16 × 32.
    QByteArray jpeg = withOrientation(encodeAs(quadrants(32, 16, colours), QStringLiteral("jpg")), 6, false);
    const qsizetype entry = jpeg.indexOf(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8));
    ASSERT_GT(entry, 0);
    jpeg[entry + 4] = 2;
    const Result<QImage> turned = PictureIO::readData(jpeg);
    ASSERT_TRUE(turned.ok()) << turned.reason().toStdString();
    EXPECT_EQ(turned->size(), QSize(16, 32));

    struct Ycc
    {
        int y, cb, cr;
    };
    const Ycc samples[] = { { 128, 128, 128 }, { 200, 100, 160 }, { 30, 200, 60 }, { 255, 128, 255 } };
    QImage stored(4, 1, QImage::Format_RGB888);
    for (int i = 0; i < 4; ++i)
        stored.setPixel(i, 0, qRgb(samples[i].y, samples[i].cb, samples[i].cr));
    QByteArray jp2 = writeJpeg2000(stored, 1.0, true).valueOr({});
    ASSERT_FALSE(jp2.isEmpty());
    const qsizetype colr = jp2.indexOf("colr");
    ASSERT_GT(colr, 0);
    jp2.replace(colr + 7, 4, be32(24)); // enumerated colour space 24: e-sYCC
    const Result<QImage> read = PictureIO::readData(jp2);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    for (int i = 0; i < 4; ++i) {
        // The sYCC inverse (IEC 61966-2-1), clamped to sRGB.
        const double y = samples[i].y, cb = samples[i].cb - 128.0, cr = samples[i].cr - 128.0;
        const double rgb[3] = { y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb };
        const uchar *p = read->constScanLine(0) + 4 * i;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], std::clamp(rgb[c], 0.0, 255.0), 1.5) << i << " " << c;
    }
}

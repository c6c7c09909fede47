// Conversions done a band of rows at a time give the bytes of Qt's conversion of the whole picture, and
// a picture saved or read on a machine where no thread starts ends with those bytes, never a wait.

#include "Sanitizers.h"

#include "platform/BandConversion.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace lustrava;

namespace {

// Premultiplied RGBA8888 with every alpha, and channels up to it, varying along both axes.
QImage premultiplied(int w, int h)
{
    // Channels are taken modulo alpha + 1, so none exceeds its alpha, and alpha 0 gives modulo 1
    // and a channel of 0. At x = 10, y = 2 alpha is 16 and the first channel is (70 + 26) % 17 =
    // 11. The same size gives the same picture in any process, which the child process test relies
    // on.
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int a = (x + 3 * y) % 256;
            for (int k = 0; k < 3; ++k)
                p[k] = uchar((x * 7 + y * (k + 1) * 13 + k * 101) % (a + 1));
            p[3] = uchar(a);
        }
    }
    return image;
}

::testing::AssertionResult sameBytes(const QImage &got, const QImage &expected)
{
    // Checked first, since the row comparison below reads both images with the width and depth of
    // one.
    if (got.size() != expected.size() || got.format() != expected.format())
        return ::testing::AssertionFailure() << "size or format differs";
    // Only the bytes that hold pixels: QImage pads rows to four bytes and the padding has no
    // defined content. A row of 301 pixels in RGB888 is 903 bytes, with one of padding after it.
    const qsizetype rowBytes = (qsizetype(got.width()) * got.depth() + 7) / 8;
    for (int y = 0; y < got.height(); ++y)
        if (std::memcmp(got.constScanLine(y), expected.constScanLine(y), size_t(rowBytes)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

struct Shape
{
    const char *name;
    int width, height;
};

// Pieces of one row and of many rows, a width that leaves a short last piece, and a tall single column.
const Shape shapes[] = {
    { "square", 256, 256 }, { "one wide row", 70000, 1 }, { "wide", 9001, 3 },
    { "odd", 301, 299 },    { "one column", 1, 9000 },
};

// Pixels of one, three, four and eight bytes, so the result's rows may be shorter than, as long as
// or longer than those of the four-byte source.
const QImage::Format targets[] = {
    QImage::Format_RGBA8888, QImage::Format_RGB32,      QImage::Format_ARGB32,
    QImage::Format_RGB888,   QImage::Format_Grayscale8, QImage::Format_RGBA64_Premultiplied,
};

TEST(BandConversion, EveryFormatHasTheBytesOfQtsWholeConversion)
{
    for (const Shape &shape : shapes) {
        const QImage source = premultiplied(shape.width, shape.height);
        for (QImage::Format format : targets) {
            SCOPED_TRACE(::testing::Message() << shape.name << " to format " << int(format));
            EXPECT_TRUE(sameBytes(BandConversion::converted(source, format), source.convertToFormat(format)));
        }
        // And back, in place where the pixel keeps its size.
        for (QImage::Format from : { QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBA64 }) {
            SCOPED_TRACE(::testing::Message() << shape.name << " from format " << int(from));
            QImage image = source.convertToFormat(from);
            // Taken before the next call, which replaces the pixels of image itself.
            const QImage expected = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            // The default colour space is an invalid one, and the expected picture has only its
            // format changed.
            BandConversion::convert(image, QColorSpace(), QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(sameBytes(image, expected));
        }
    }
}

TEST(BandConversion, AColourProfileIsAppliedAsQtAppliesIt)
{
    for (const QColorSpace &space : { QColorSpace(QColorSpace::AdobeRgb), QColorSpace(QColorSpace::DisplayP3),
                                      QColorSpace(QColorSpace::ProPhotoRgb) })
        for (QImage::Format from : { QImage::Format_RGBA8888, QImage::Format_RGB32, QImage::Format_RGB888 }) {
            SCOPED_TRACE(::testing::Message()
                         << space.description().toStdString() << " in format " << int(from));
            QImage image = premultiplied(700, 150).convertToFormat(from);
            image.setColorSpace(space);
            // Colours are converted in the source format and premultiplied afterwards. The other
            // order would convert channels already scaled by alpha and round differently.
            QImage expected = image.convertedToColorSpace(QColorSpace::SRgb);
            expected.convertTo(QImage::Format_RGBA8888_Premultiplied);
            BandConversion::convert(image, QColorSpace(QColorSpace::SRgb),
                                    QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(sameBytes(image, expected));
            // sameBytes looks at size, format and pixels only, so the profile left on the result
            // needs its own check.
            EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
        }
}

TEST(BandConversion, FlatteningGivesWhatPaintingOntoTheColourGives)
{
    // Every alpha with every channel value it allows.
    QImage source(256, 256, QImage::Format_RGBA8888_Premultiplied);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            // Row a holds alpha a and column c the channel value, capped at alpha to stay
            // premultiplied. Row 100, column 200 gets 100, 55, 100 and alpha 100.
            uchar *p = source.scanLine(a) + 4 * c;
            p[0] = uchar(std::min(a, c));
            p[1] = uchar(std::min(a, 255 - c));
            p[2] = uchar(std::min(a, c / 2));
            p[3] = uchar(a);
        }
    for (const QRgb colour :
         { qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0x33, 0x66, 0xaa), qRgb(255, 128, 1) }) {
        SCOPED_TRACE(::testing::Message() << std::hex << colour);
        // sameBytes compares formats too, so the flattened picture must be RGB32, its fourth byte
        // included.
        QImage painted(source.size(), QImage::Format_RGB32);
        painted.fill(QColor(colour));
        // The temporary painter ends with this statement, so the drawing is complete before
        // painted is compared.
        QPainter(&painted).drawImage(0, 0, source);
        const QImage flat = BandConversion::flattened(source, colour);
        EXPECT_TRUE(sameBytes(flat, painted));
        // From the rule: channel + colour × (255 − alpha) / 255, rounded.
        const auto expect = [](int s, int f, int a) {
            // Doubling both sides of the division rounds to nearest in whole numbers. For colour
            // 0x33 and alpha 100: 51 × 155 = 7905, then (15810 + 255) / 510 = 31, and with the
            // channel's 100 the result is 131.
            return s + (f * (255 - a) * 2 + 255) / 510;
        };
        EXPECT_EQ(qRed(flat.pixel(200, 100)), expect(100, qRed(colour), 100));
        // Alpha 0 gives the colour alone; the next line has alpha 255, where the colour adds
        // nothing and blue stays 255 / 2 = 127.
        EXPECT_EQ(qGreen(flat.pixel(3, 0)), expect(0, qGreen(colour), 0));
        EXPECT_EQ(qBlue(flat.pixel(255, 255)), expect(127, qBlue(colour), 255));
    }
}

TEST(BandConversion, UprightTurnsAsQtsTransformationsDo)
{
    // Qt's own moves, for each orientation; the transposes as a quarter turn and a mirror, which keep
    // the format (a general transformation paints into another one).
    const auto byQt = [](const QImage &image, int orientation) {
        switch (orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return image.mirrored(true, true);
        case 4:
            return image.mirrored(false, true);
        case 5:
            // Together a transpose: in a 37 × 23 picture pixel (5, 2) turns to (20, 5), and the
            // mirror across the new width of 23 puts it at (2, 5). Case 7 mirrors the other way
            // and ends at (20, 31).
            return image.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6:
            return image.transformed(QTransform().rotate(90));
        case 7:
            return image.transformed(QTransform().rotate(90)).mirrored(false, true);
        default:
            // Orientation 8, the only one the loop below leaves to the default.
            return image.transformed(QTransform().rotate(270));
        }
    };
    // Unequal sides make a missing swap of width and height show in the size, and the odd width
    // gives padded rows in the one-byte and three-byte formats.
    const QImage source = premultiplied(37, 23);
    for (QImage::Format format : { QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8,
                                   QImage::Format_RGB888, QImage::Format_RGBA64 }) {
        const QImage image = source.convertToFormat(format);
        for (int orientation = 2; orientation <= 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "format " << int(format) << ", orientation " << orientation);
            EXPECT_TRUE(sameBytes(BandConversion::upright(image, orientation), byQt(image, orientation)));
        }
        EXPECT_TRUE(sameBytes(BandConversion::upright(image, 1), image));
    }
    // A TIFF's rows: the general transformations give the same pixels in that format.
    EXPECT_TRUE(
        sameBytes(BandConversion::upright(source, 5), source.transformed(QTransform(0, 1, 1, 0, 0, 0))));
    // This matrix sends pixels to negative coordinates; QImage::transformed shifts the result back
    // to the origin, so no offset is needed.
    EXPECT_TRUE(
        sameBytes(BandConversion::upright(source, 7), source.transformed(QTransform(0, -1, -1, 0, 0, 0))));
}

// What the window saves and reads, in a child process where no thread can start: the stack every new
// thread asks for is larger than the address space left.
const char *childFolder = "LUSTRAVA_BAND_CONVERSION_CHILD";
// Each name is both the format asked of the writer and the name of the child's file. The child
// reads "jp2" back, so that entry has to stay.
const char *const formats[] = { "jpeg", "bmp", "webp", "jp2", "png", "tiff" };

QByteArray encoded(const QImage &image, const char *format)
{
    const Result<QByteArray> bytes
        = PictureWriter::encode(image, QLatin1String(format), { { QStringLiteral("flatten"), "#3366aa" } });
    // A failure becomes an empty array, which the parent rules out for its own encoding before
    // comparing.
    return bytes ? *bytes : QByteArray();
}

QImage readBack(const QByteArray &jp2)
{
    const Result<QImage> read = PictureIO::readData(jp2, QSize(), qint64(1) << 30);
    return read ? *read : QImage();
}

QByteArray dump(const QImage &image)
{
    // QByteArray copies the bytes here, so the image may be a temporary.
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

// Run only as that child.
TEST(BandConversion, DISABLED_SavesAndReadsInAChild)
{
    // The parent passes its temporary folder in the environment. Without the parent's flag gtest
    // skips this test for its DISABLED_ prefix.
    const QDir folder(qEnvironmentVariable(childFolder));
    const QImage picture = premultiplied(1500, 1100);
    for (const char *format : formats) {
        // The file closes at the end of each turn, which flushes it, so "jp2" is complete when it
        // is opened for reading below.
        QFile out(folder.filePath(QLatin1String(format)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encoded(picture, format));
    }
    QFile in(folder.filePath(QStringLiteral("jp2")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(folder.filePath(QStringLiteral("read")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dump(readBack(in.readAll())));
}

TEST(BandConversion, WithoutThreadsTheWindowsSavingAndReadingEnd)
{
#ifdef LUSTRAVA_ADDRESS_SANITIZER
    GTEST_SKIP() << "limits on address space and stacks would test the sanitizer's runtime";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childFolder), folder.path());
    child.setProcessEnvironment(env);
    // Runs in the child between fork and exec: the limits survive the exec and the parent keeps
    // its own.
    child.setChildProcessModifier([] {
        // 2 GiB of address space against a 3 GiB stack. The cast comes before the shift because
        // 2048 << 20 does not fit a 32-bit int.
        const rlimit space { rlim_t(2048) << 20, rlim_t(2048) << 20 };
        const rlimit stack { rlim_t(3072) << 20, rlim_t(3072) << 20 };
        ::setrlimit(RLIMIT_STACK, &stack);
        ::setrlimit(RLIMIT_AS, &space);
    });
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=BandConversion.DISABLED_SavesAndReadsInAChild") });
    // A hang is the fault looked for: a child that has not ended by then never will.
    const bool ended = child.waitForFinished(120'000);
    if (!ended) {
        // The assertion below leaves the test at once, so the child is stopped and waited for
        // first.
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running after two minutes: killed";
    // An exit code means something only after a normal exit, so a crash stops the test here.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QImage picture = premultiplied(1500, 1100);
    const auto bytesOf = [&folder](const QString &name) {
        QFile file(folder.filePath(name));
        // A file that is missing gives an empty array, which cannot equal the non-empty encoding
        // expected of each format.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const char *format : formats) {
        SCOPED_TRACE(format);
        const QByteArray expected = encoded(picture, format);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(bytesOf(QLatin1String(format)) == expected);
    }
    // The parent decodes the child's own jp2 file without the limits, so only the reading differs
    // between the two sides.
    EXPECT_TRUE(bytesOf(QStringLiteral("read")) == dump(readBack(bytesOf(QStringLiteral("jp2")))));
}

} // namespace

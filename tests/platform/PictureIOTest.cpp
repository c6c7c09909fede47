/*
 * Sends pictures through encoding and decoding in memory and through files on disk, checking
 * pixels, sizes and formats on success and a non-empty reason on the failures. PictureWriter makes
 * most of the input that PictureIO then reads, while the reduced decode gets its JPEG from Qt's
 * own writer.
 */
#include "Pictures.h"

#include "platform/Image.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "render/ImageConversions.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

TEST(PictureIO, TiffRoundTripKeepsPremultipliedPixelsExactly)
{
    const Bitmap original = randomBitmap(33, 17, 3);
    const ImageRef image = Image::initWithBitmap(original);
    const Bitmap through = getCGImageRefThroughTIFF(*image);
    ASSERT_FALSE(through.isNull());
    EXPECT_TRUE(sameBytes(through, original));
    // The source image must still give the original bytes after its trip through TIFF.
    EXPECT_TRUE(sameBytes(getCGImageRef(*image), original));
}

TEST(PictureIO, ReadsWhatItWritesInEachFormat)
{
    const Bitmap original = randomBitmap(16, 9, 4, true);
    for (const char *format : { "png", "tiff", "bmp", "jpeg" }) {
        const Result<QByteArray> encoded = PictureWriter::encode(original.image(), format, {});
        ASSERT_TRUE(encoded) << format << ": " << encoded.reason().toStdString();
        const QByteArray &bytes = *encoded;
        const Result<QImage> read = PictureIO::readData(bytes);
        ASSERT_TRUE(read.ok()) << format << ": " << read.reason().toStdString();
        // Only size and pixel format are compared, since JPEG does not keep exact pixels. The
        // format has to be the same whatever the file type was.
        EXPECT_EQ(read.value().size(), QSize(16, 9)) << format;
        EXPECT_EQ(read.value().format(), QImage::Format_RGBA8888_Premultiplied);
    }
}

TEST(PictureIO, RefusesBadInputWithAReason)
{
    QTemporaryDir dir;
    // The QFile is closed as the lambda returns, so the bytes are on disk before the path is read.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    QByteArray png = PictureWriter::encode(randomBitmap(64, 64, 5).image(), "png", {}).valueOr({});
    // An empty file, text under a picture's name, a cut PNG, a missing file and a folder. The cut
    // at 60 bytes keeps the PNG's signature and header, 33 bytes together, so the failure comes
    // only after the picture's size is known.
    const QString cases[] = {
        write("empty.png", {}),
        write("text.jpg", "this is not a picture"),
        write("cut.png", png.left(60)),
        dir.filePath("missing.png"),
        dir.path(),
    };
    for (const QString &path : cases) {
        const Result<QImage> read = PictureIO::readFile(path);
        EXPECT_FALSE(read.ok()) << path.toStdString();
        EXPECT_FALSE(read.reason().isEmpty()) << path.toStdString();
    }
}

TEST(PictureIO, ReducedDecodeStaysAtLeastAsLargeAsAsked)
{
    QImage big(1200, 800, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(big));
    // An eighth of 1200 x 800 would be 150 x 100, high enough but too narrow, so both sides have
    // to be checked when a scale is chosen.
    const Result<QImage> read = PictureIO::readData(jpeg, QSize(200, 100));
    ASSERT_TRUE(read.ok());
    EXPECT_GE(read.value().width(), 200);
    EXPECT_GE(read.value().height(), 100);
    EXPECT_LE(read.value().width(), 1200);
}

TEST(PictureIO, WriteFailureLeavesExistingFileAlone)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("keep.png");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("original bytes");
    // Closed so that the bytes reach the disk before the failing write, and so that the same
    // object can be reopened for reading.
    f.close();
    // A null picture fails with the existing file as its target, so the file must not be emptied
    // before the encoding has succeeded.
    const Status noPicture = PictureWriter::writeFile(QImage(), target, "png", {});
    EXPECT_FALSE(noPicture);
    EXPECT_FALSE(noPicture.reason().isEmpty());
    const Status noFolder = PictureWriter::writeBytes("x", dir.filePath("no/such/folder/out.png"));
    EXPECT_FALSE(noFolder);
    EXPECT_FALSE(noFolder.reason().isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("original bytes"));
}

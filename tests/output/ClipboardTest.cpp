/*
 * Checks that copying a picture fills the clipboard with an LZW TIFF and a PNG of the same pixels,
 * replacing what was there, and that a null picture leaves it alone. Both tests use the
 * application's one clipboard, so each first puts its own known contents on it.
 */
#include "Pictures.h"

#include "output/Clipboard.h"
#include "platform/PictureIO.h"
#include "platform/TiffCodec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

TEST(Clipboard, HoldsAnLZWTIFFOfThePictureAndPNGOnRequest)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // setMimeData takes ownership, so before is not deleted here and must not be used after the
    // next copy.
    auto *before = new QMimeData;
    before->setText(QStringLiteral("earlier"));
    before->setData(QStringLiteral("image/png"), "not really");
    clipboard->setMimeData(before);

    const Bitmap picture = randomBitmap(120, 90, 8);
    ASSERT_TRUE(copyTIFFToClipboard(picture, clipboard));

    const QMimeData *contents = clipboard->mimeData();
    ASSERT_TRUE(contents);
    // Comparing the whole list also shows that the earlier text is gone, not just that the new
    // formats were added.
    EXPECT_EQ(contents->formats(),
              (QStringList { QStringLiteral("image/tiff"), QStringLiteral("image/png") }));
    const QByteArray tiff = contents->data(QStringLiteral("image/tiff"));
    const Result<TiffCodec::Header> header = TiffCodec::readHeader(tiff);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->compression, 5); // LZW
    const Result<QImage> read = PictureIO::readData(tiff);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(read.value()), picture));
    // The earlier PNG is gone; the new one is the picture's.
    const Result<QImage> png = PictureIO::readData(contents->data(QStringLiteral("image/png")));
    ASSERT_TRUE(png.ok()) << png.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(png.value()), picture));
}

TEST(Clipboard, NoPictureLeavesTheClipboardAsItWas)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept"));
    EXPECT_FALSE(copyTIFFToClipboard(Bitmap(), clipboard));
    EXPECT_EQ(clipboard->text(), "kept");
}

} // namespace

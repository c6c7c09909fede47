/*
 * Saves pictures through writeComposite and reads them back from disk, then checks the failure
 * side: a write that cannot finish, a folder that is gone and an unknown type must leave the
 * earlier file untouched and give a reason. The last test reads type and properties straight from
 * TIFF bytes with ImageSource, which the format test also uses to learn what was really written.
 */
#include "Pictures.h"
#include "WriteFailures.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/ImageSource.h"
#include "output/SaveResult.h"
#include "platform/Image.h"
#include "platform/PictureIO.h"
#include "render/Compositor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

TEST(Save, WritesTheFullSizeCompositeAtExactlyThePath)
{
    const Bitmap picture = randomBitmap(300, 200, 9);
    const Bitmap composite = reflectedImage(picture, FixedEnvironment::defaults());
    ASSERT_FALSE(composite.isNull());
    QTemporaryDir dir;
    // The chosen type decides the format, whatever the name's extension says.
    const QString path = dir.filePath(QStringLiteral("beach Reflection.tiff"));
    const Status written = writeComposite(composite, path, typePNG, {});
    ASSERT_TRUE(written) << written.reason().toStdString();
    // The escape ends before the P, which is no hex digit, so the text is the first four bytes of
    // a PNG file.
    EXPECT_TRUE(fileBytes(path).startsWith("\x89PNG"));
    const Result<QImage> read = PictureIO::readFile(path);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(read.value()), composite));
}

TEST(Save, EveryOfferedFormatWritesAReadablePicture)
{
    const Bitmap picture = randomBitmap(40, 30, 4, true);
    QTemporaryDir dir;
    // The list comes from the library, so a format added there is tested here without a change.
    for (const ImageType &type : writableImageTypes()) {
        const QString path = dir.filePath(QStringLiteral("out.") + type.extension);
        // All formats get both settings, so a format must also put up with one that does not
        // concern it; 32773 is the TIFF code for PackBits.
        const QVariantMap properties { { kCGImageDestinationLossyCompressionQuality, 0.9 },
                                       { kCGImagePropertyTIFFDictionary,
                                         QVariantMap { { kCGImagePropertyTIFFCompression, 32773 } } } };
        const Status written = writeComposite(picture, path, type.identifier, properties);
        EXPECT_TRUE(written) << type.identifier.toStdString() << ": " << written.reason().toStdString();
        const std::optional<ImageSource> source = ImageSource::createWithData(fileBytes(path));
        ASSERT_TRUE(source) << type.identifier.toStdString();
        // The type is read from the bytes, not from the extension, which would only repeat the
        // name chosen above.
        EXPECT_EQ(source->type(), type.identifier);
        const Result<QImage> read = PictureIO::readFile(path);
        // Just the size is compared, since a lossy format may change the pixels.
        EXPECT_EQ(read.value().size(), QSize(40, 30)) << type.identifier.toStdString();
    }
}

TEST(Save, FailedWriteLeavesTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.png"));
    const QByteArray old("the picture saved before");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const Bitmap composite = randomBitmap(400, 300, 2);
    for (const QString &type : { typePNG, typeTIFF }) {
        {
            // The limit object lives in this inner block, so it is gone before the old file is
            // read back below.
            const FileSizeLimit nearlyFull(4096);
            const Status full = writeComposite(composite, path, type, {});
            EXPECT_FALSE(full) << type.toStdString();
            EXPECT_FALSE(full.reason().isEmpty());
        }
        EXPECT_EQ(fileBytes(path), old);
        // The exact list also shows that the failed write left no half-written file beside the old
        // one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("kept.png") });
    }

    // A folder that went away, and a type nothing writes.
    const Status gone = writeComposite(composite, dir.filePath(QStringLiteral("gone/x.png")), typePNG, {});
    EXPECT_FALSE(gone);
    EXPECT_FALSE(gone.reason().isEmpty());
    const Status unknown = writeComposite(composite, path, QStringLiteral("com.example.none"), {});
    EXPECT_FALSE(unknown);
    EXPECT_FALSE(unknown.reason().isEmpty());
    EXPECT_EQ(fileBytes(path), old);

    const QString text = saveFailureInformativeText(path, QStringLiteral("File too large"));
    EXPECT_TRUE(text.contains(QStringLiteral("kept.png")));
    EXPECT_TRUE(text.contains(QStringLiteral("File too large")));
}

TEST(ImageSource, ReadsTheTypeAndPropertiesOfTIFFData)
{
    // Width and height differ, so a swap of the two would be noticed.
    const QByteArray tiff = Image::initWithBitmap(randomBitmap(12, 5, 1))->TIFFRepresentation();
    const std::optional<ImageSource> source = ImageSource::createWithData(tiff);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), typeTIFF);
    const QVariantMap properties = source->propertiesAtIndex(0);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelWidth).toInt(), 12);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelHeight).toInt(), 5);
    EXPECT_TRUE(properties.value(kCGImagePropertyHasAlpha).toBool());
    EXPECT_EQ(properties.value(kCGImagePropertyTIFFDictionary)
                  .toMap()
                  .value(kCGImagePropertyTIFFCompression)
                  .toInt(),
              TiffCompressionCode::none);

    EXPECT_FALSE(ImageSource::createWithData({}));
    EXPECT_FALSE(ImageSource::createWithData("not a picture"));
    // A TIFF header takes eight bytes, so six keep the byte-order mark but lose part of the offset
    // to the first directory.
    EXPECT_FALSE(ImageSource::createWithData(tiff.left(6)));
}

} // namespace

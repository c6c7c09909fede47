/*
 * Encodes small pictures in many formats, reads them back through PictureIO and Image, and checks
 * sizes, pixels and the reasons given for refusals. Many of them carry four different corner
 * colours, so that a few sampled points reveal a turned, mirrored or miscoloured result. Bytes
 * either go to a file in the fixture's temporary directory or straight to PictureIO::readData.
 * Pixels are sampled as raw RGBA bytes, so a picture has to be in that layout before its colours
 * are compared.
 */
#include "ReadingFixtures.h"

#include "platform/Image.h"
#include "platform/PictureIO.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// In reading order: top left, top right, bottom left, bottom right. Any two differ by at least 170
// in some channel, far beyond the tolerance of 6 allowed for JPEG, so one corner cannot pass for
// another.
const std::array<QColor, 4> corners
    = { QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(240, 240, 240) };

class Reading : public ::testing::Test
{
protected:
    // Writing to a name used before replaces that file's content, which the loops below rely on
    // when they reuse a name. The local QFile closes on return, so the bytes are flushed before
    // the caller reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Removes the directory and the files in it when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
};

// The colour at (x, y) of a result-layout picture, as opaque RGB.
QColor colourAt(const QImage &image, int x, int y)
{
    // Takes four bytes per pixel in the order red, green, blue, alpha, so other pixel formats must
    // be converted first. The bytes are passed on as stored: premultiplied colours stay
    // premultiplied, and alpha is kept for the comparison.
    const uchar *p = image.constScanLine(y) + x * 4;
    return QColor(p[0], p[1], p[2], p[3]);
}

// The tolerance is inclusive and applies to each channel alone, alpha among them; 0 asks for equal
// colours.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

std::string describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha())
        .toStdString();
}

// The tests that loop over this list first make a file with encodeAs, so a new entry needs an
// encoder there too.
const char *const listedExtensions[] = { "jpg", "jpeg", "jp2", "bmp", "png", "tif", "tiff", "psd" };

} // namespace

TEST_F(Reading, EveryListedExtensionReadsInEitherLetterCase)
{
    const QImage source = quadrants(32, 16, corners);
    for (const char *extension : listedExtensions) {
        const QByteArray bytes = encodeAs(source, QLatin1String(extension));
        ASSERT_FALSE(bytes.isEmpty()) << extension;
        // Only jpg and jpeg count as lossy. The name jp2 also starts with "jp" but has to come
        // back exactly, so it is taken out by hand.
        const bool lossy = QByteArray(extension).startsWith("jp") && QByteArray(extension) != "jp2";
        for (const QString &name : { QStringLiteral("picture.") + extension,
                                     QStringLiteral("PICTURE.") + QString(extension).toUpper() }) {
            const QString path = write(name, bytes);
            // A failed probe falls back to a default QSize, which is -1 × -1, so it fails this
            // comparison as well.
            EXPECT_EQ(PictureIO::probeSize(path).valueOr({}), QSize(32, 16)) << name.toStdString();
            const ImageRef image = Image::initByReferencingFile(path);
            const Bitmap bitmap = image->bitmapForDrawing();
            ASSERT_FALSE(bitmap.isNull()) << name.toStdString() << ": " << image->errorString().toStdString();
            ASSERT_TRUE(bitmap.isResultLayout());
            ASSERT_EQ(bitmap.image().size(), QSize(32, 16));
            // Each point lies four pixels in from the outer edges, inside its own quadrant: the
            // colours change at x = 16 and y = 8, where lossy coding may blur them.
            const QPoint at[] = { { 4, 4 }, { 27, 4 }, { 4, 11 }, { 27, 11 } };
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(near(colourAt(bitmap.image(), at[i].x(), at[i].y()), corners[i], lossy ? 6 : 0))
                    << name.toStdString() << " corner " << i << " "
                    << describe(colourAt(bitmap.image(), at[i].x(), at[i].y()));
        }
    }
}

TEST_F(Reading, DamagedEmptyAndMislabelledFilesAreRefusedWithAReason)
{
    const QImage source = quadrants(64, 48, corners);
    std::mt19937 rng(5);
    for (const char *extension : listedExtensions) {
        const QByteArray bytes = encodeAs(source, QLatin1String(extension));
        QByteArray scrambled = bytes; // the signature kept, everything after it noise
        for (qsizetype i = 4; i < scrambled.size(); ++i)
            scrambled[i] = char(rng());
        // The cuts leave a valid start, the scrambled bytes keep only the first four, and the last
        // two cases hold no picture at all in spite of the file's extension.
        const std::pair<const char *, QByteArray> cases[] = {
            { "cut in half", bytes.left(bytes.size() / 2) },
            { "cut short of its end", bytes.left(bytes.size() * 9 / 10) },
            { "cut inside the header", bytes.left(12) },
            { "scrambled", scrambled },
            { "empty", {} },
            { "text", "a shopping list, not a picture" },
        };
        for (const auto &[what, data] : cases) {
            const QString path = write(QStringLiteral("bad.") + extension, data);
            const Result<QImage> read = PictureIO::readFile(path);
            EXPECT_FALSE(read.ok()) << extension << " " << what;
            EXPECT_FALSE(read.reason().isEmpty()) << extension << " " << what;
            // A reason has to read as a sentence, with a capital first and a full stop last. The
            // full stop is tested first, so an empty reason fails there and its first character is
            // not read.
            EXPECT_TRUE(read.reason().endsWith(QLatin1Char('.')) && read.reason()[0].isUpper())
                << read.reason().toStdString();
            // The preview's road: a reduced read refuses too, and the image says why.
            const ImageRef image = Image::initByReferencingFile(path);
            // Drawing comes before the check of errorString, because this attempt to decode is
            // what has to leave the reason behind.
            EXPECT_TRUE(image->bitmapForDrawing(QSize(16, 12)).isNull()) << extension << " " << what;
            EXPECT_FALSE(image->errorString().isEmpty()) << extension << " " << what;
        }
    }
    // A picture under another format's name is read by its content.
    const QString png = write(QStringLiteral("really-a-png.jpg"), encodeAs(source, QStringLiteral("png")));
    EXPECT_TRUE(PictureIO::readFile(png).ok());
    // A JPEG that lacks only its end marker still holds every pixel.
    const Result<QImage> unended = PictureIO::readData(encodeAs(source, QStringLiteral("jpg")).chopped(2));
    // Together with the cut at nine tenths above, this marks the limit: missing picture data is
    // refused, a missing two-byte end marker is not.
    EXPECT_TRUE(unended.ok()) << unended.reason().toStdString();
    // A progressive JPEG is read whole before its first row comes out; a cut one is refused there.
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    // The writer sends its output through the buffer into progressive, which the two reads below
    // use.
    ASSERT_TRUE(writer.write(source));
    EXPECT_TRUE(PictureIO::readData(progressive).ok());
    EXPECT_FALSE(PictureIO::readData(progressive.left(progressive.size() * 2 / 3)).ok());
}

TEST_F(Reading, HeaderClaimingMoreThanTheBoundIsRefusedBeforeDecoding)
{
    // The pictures hold 256 pixels; only the size in their headers is raised. 20000 × 20000 is 400
    // million pixels, above the bound of 250 megapixels that the message names.
    const QImage source = quadrants(16, 16, corners);
    const std::pair<const char *, QByteArray> cases[] = {
        { "png", pngClaiming(encodeAs(source, QStringLiteral("png")), 20000, 20000) },
        { "jpg", jpegClaiming(encodeAs(source, QStringLiteral("jpg")), 20000, 20000) },
        { "bmp", bmpClaiming(encodeAs(source, QStringLiteral("bmp")), 20000, 20000) },
        { "tif", tiffClaiming(encodeAs(source, QStringLiteral("tif")), 20000, 20000) },
    };
    for (const auto &[extension, bytes] : cases) {
        ASSERT_FALSE(bytes.isEmpty()) << extension;
        const QString path = write(QStringLiteral("huge.") + extension, bytes);
        // Probing still reports the claimed size. The bound is applied when the picture is read.
        ASSERT_EQ(PictureIO::probeSize(path).valueOr({}), QSize(20000, 20000)) << extension;
        // Asking for a reduced picture does not get round the bound, although the result wanted is
        // only 100 × 100.
        const Result<QImage> read = PictureIO::readFile(path, QSize(100, 100));
        EXPECT_FALSE(read.ok()) << extension;
        // The header's claim is the reason, not data that ran out.
        EXPECT_TRUE(read.reason().contains(QStringLiteral("20000 × 20000")))
            << extension << ": " << read.reason().toStdString();
        EXPECT_TRUE(read.reason().contains(QLatin1String("250 megapixels"))) << read.reason().toStdString();
    }
}

TEST_F(Reading, ExifOrientationIsAppliedInBothByteOrders)
{
    // The stored picture is 32 × 16 with red, green, blue and white corners (reading order).
    const QColor r = corners[0], g = corners[1], b = corners[2], w = corners[3];
    struct Case
    {
        int orientation;
        std::array<QColor, 4> upright; // top left, top right, bottom left, bottom right
    };
    // Orientation 6, for instance, turns the stored picture a quarter clockwise. Its left column,
    // read from the bottom, becomes the top row, blue then red, and its right column becomes the
    // bottom row, white then green.
    const Case cases[] = {
        { 1, { r, g, b, w } }, { 2, { g, r, w, b } }, { 3, { w, b, g, r } }, { 4, { b, w, r, g } },
        { 5, { r, b, g, w } }, { 6, { b, r, w, g } }, { 7, { w, g, b, r } }, { 8, { g, w, r, b } },
    };
    const QByteArray plain = encodeAs(quadrants(32, 16, corners), QStringLiteral("jpg"));
    for (const Case &c : cases) {
        // Exif data states its own byte order, so the same orientation is written both ways and
        // has to give the same picture.
        for (bool bigEndian : { false, true }) {
            const QByteArray jpeg = withOrientation(plain, c.orientation, bigEndian);
            const QString path = write(QStringLiteral("turned.jpg"), jpeg);
            // Orientations 5 to 8 swap the axes, so 32 × 16 becomes 16 × 32; 1 to 4 only mirror or
            // turn by half.
            const QSize upright = c.orientation >= 5 ? QSize(16, 32) : QSize(32, 16);
            EXPECT_EQ(PictureIO::probeSize(path).valueOr({}), upright) << c.orientation;
            const Result<QImage> read = PictureIO::readFile(path);
            ASSERT_TRUE(read.ok()) << read.reason().toStdString();
            ASSERT_EQ(read.value().size(), upright) << c.orientation;
            // Two pixels in from the last column and row, to match the 2 used at the other side: a
            // width of 16 gives 13. The points follow the order of upright.
            const int right = upright.width() - 3, bottom = upright.height() - 3;
            const QPoint at[] = { { 2, 2 }, { right, 2 }, { 2, bottom }, { right, bottom } };
            // Qt's own reader, turning the same file, is the second opinion.
            QImageReader reference(path);
            // QImageReader ignores the orientation unless told to apply it.
            reference.setAutoTransform(true);
            // Converted because colourAt expects bytes in RGBA order, which is not how Qt commonly
            // holds a decoded JPEG.
            const QImage qt = reference.read().convertToFormat(QImage::Format_RGBA8888);
            for (int i = 0; i < 4; ++i) {
                const QColor seen = colourAt(read.value(), at[i].x(), at[i].y());
                EXPECT_TRUE(near(seen, c.upright[i], 6))
                    << c.orientation << " corner " << i << " " << describe(seen);
                EXPECT_TRUE(near(seen, colourAt(qt, at[i].x(), at[i].y()), 6))
                    << c.orientation << " corner " << i;
            }
        }
    }
}

TEST_F(Reading, ReducedDecodeUsesTheUprightAxesAndServesLaterDrawing)
{
    const QByteArray plain = encodeAs(quadrants(1200, 800, corners), QStringLiteral("jpg"));
    struct Case
    {
        int orientation;
        QSize atLeast;
        QSize decoded;
    };
    // Both sizes are in upright axes. Half of 1200 is 600, too small for 1100, so that case
    // decodes in full. Under orientation 6 the picture is 800 × 1200 and an eighth gives exactly
    // 100 × 150. Under 8, a width of 101 just misses the eighth, so the quarter, 200 × 300, is
    // taken.
    const Case cases[] = {
        { 1, { 150, 100 }, { 150, 100 } }, // an eighth
        { 1, { 151, 100 }, { 300, 200 } }, // a quarter: an eighth would be too small
        { 1, { 1100, 10 }, { 1200, 800 } }, { 6, { 100, 150 }, { 100, 150 } },
        { 8, { 101, 150 }, { 200, 300 } },
    };
    for (const Case &c : cases) {
        const QByteArray jpeg = withOrientation(plain, c.orientation, false);
        const Result<QImage> read = PictureIO::readData(jpeg, c.atLeast);
        ASSERT_TRUE(read.ok()) << read.reason().toStdString();
        EXPECT_EQ(read.value().size(), c.decoded) << c.orientation << " " << c.atLeast.width();
    }

    const ImageRef image = Image::initByReferencingFile(write(QStringLiteral("big.jpg"), plain));
    EXPECT_EQ(image->size(), QSizeF(1200, 800));
    // This first request decodes an eighth. The next asks for one pixel more each way, and an
    // equal cacheKey shows that it got the same pixel data, where readData above moved to a
    // quarter for a width of 151.
    const Bitmap preview = image->bitmapForDrawing(QSize(150, 100));
    ASSERT_EQ(preview.image().size(), QSize(150, 100));
    // Sizes fitted in floats may round a pixel up: the same decode serves.
    EXPECT_EQ(image->bitmapForDrawing(QSize(151, 101)).image().cacheKey(), preview.image().cacheKey());
    EXPECT_EQ(image->size(), QSizeF(1200, 800)); // still the picture's size, not the preview's
    EXPECT_TRUE(image->isValid());
    // Drawing without a size needs all the pixels, so the reduced picture kept from before must
    // not be handed out here.
    EXPECT_EQ(image->bitmapForDrawing().image().size(), QSize(1200, 800));
}

TEST_F(Reading, EmbeddedProfileIsConvertedToSRGB)
{
    const QColor stored(60, 160, 90);
    for (const QColorSpace::NamedColorSpace space : { QColorSpace::AdobeRgb, QColorSpace::DisplayP3 }) {
        QImage tagged(16, 16, QImage::Format_RGB32);
        tagged.fill(stored);
        // Only tags the pixels: their numbers stay 60, 160, 90 but now mean a colour in the wider
        // space. The later convertToColorSpace does change the numbers, which gives the expected
        // sRGB colour.
        tagged.setColorSpace(space);
        QImage expected = tagged.convertToFormat(QImage::Format_ARGB32);
        expected.convertToColorSpace(QColorSpace::SRgb);
        const QColor inSRGB = expected.pixelColor(0, 0);
        // The 4 matches the widest tolerance used below. Without this check, a reader that ignored
        // the profile could pass unnoticed.
        ASSERT_FALSE(near(inSRGB, stored, 4)); // the spaces differ enough to tell
        for (const char *format : { "png", "jpeg", "tiff" }) {
            const QByteArray bytes = encodeWithQt(tagged, format);
            QBuffer buffer;
            buffer.setData(bytes);
            // Makes sure that the encoder really embedded a profile; otherwise a failure below
            // would be blamed on the reader.
            ASSERT_TRUE(QImageReader(&buffer).read().colorSpace().isValid())
                << format << ": profile not written";
            const Result<QImage> read = PictureIO::readData(bytes);
            ASSERT_TRUE(read.ok()) << format;
            EXPECT_TRUE(near(colourAt(read.value(), 8, 8), inSRGB, format[0] == 'j' ? 4 : 1))
                << format << " " << describe(colourAt(read.value(), 8, 8)) << " wanted " << describe(inSRGB);
        }
    }
}

TEST_F(Reading, DeepGreyAndPalettePicturesReachTheResultLayout)
{
    QImage deep(4, 4, QImage::Format_RGBA64);
    // Sixteen bits reduce to eight by dividing by 257: 0x8000 is 32768 and gives 127.5, 0x4000
    // gives 63.75. The tolerance of 1 covers either rounding.
    deep.fill(QColor::fromRgba64(0x8000, 0x4000, 0xffff, 0xffff));
    QImage deepAlpha(4, 4, QImage::Format_RGBA64);
    // Straight full red at alpha 0x8080, which is exactly 128 in eight bits. Premultiplied, the
    // red falls to 128 as well.
    deepAlpha.fill(QColor::fromRgba64(0xffff, 0, 0, 0x8080));
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(100);
    QImage grey16(4, 4, QImage::Format_Grayscale16);
    grey16.fill(QColor::fromRgba64(0x6464, 0x6464, 0x6464));
    QImage palette(4, 4, QImage::Format_Indexed8);
    palette.setColorTable({ qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128) });
    // Picks entry 1, the half transparent blue: 255 × 128 / 255 gives the premultiplied 128
    // expected of the PNG.
    palette.fill(1);
    QImage mono(16, 4, QImage::Format_Mono);
    mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    mono.fill(1);

    struct Case
    {
        const char *what;
        QImage image;
        const char *format;
        // The bytes expected in the result layout, so colours are already scaled by alpha.
        QColor premultiplied;
        int tolerance;
    };
    const Case cases[] = {
        { "16-bit PNG", deep, "png", QColor(128, 64, 255), 1 },
        { "16-bit TIFF", deep, "tiff", QColor(128, 64, 255), 1 },
        { "16-bit PNG with alpha", deepAlpha, "png", QColor(128, 0, 0, 128), 1 },
        { "grey PNG", grey, "png", QColor(100, 100, 100), 0 },
        { "16-bit grey PNG", grey16, "png", QColor(100, 100, 100), 1 },
        { "grey JPEG", grey, "jpeg", QColor(100, 100, 100), 2 },
        { "palette PNG", palette, "png", QColor(0, 0, 128, 128), 1 },
        { "palette BMP", palette, "bmp", QColor(0, 0, 255, 255), 0 }, // BMP keeps no alpha
        { "1-bit BMP", mono, "bmp", QColor(255, 255, 255), 0 },
        { "1-bit TIFF", mono, "tiff", QColor(255, 255, 255), 0 },
    };
    for (const Case &c : cases) {
        const QByteArray bytes = encodeWithQt(c.image, c.format);
        ASSERT_FALSE(bytes.isEmpty()) << c.what;
        const Result<QImage> read = PictureIO::readData(bytes);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.reason().toStdString();
        // Checked for each source depth, since the colour test below reads four bytes per pixel
        // and means nothing in another layout.
        EXPECT_EQ(read.value().format(), QImage::Format_RGBA8888_Premultiplied) << c.what;
        EXPECT_EQ(read.value().size(), c.image.size()) << c.what;
        // One point is enough, as these pictures are filled with a single colour.
        EXPECT_TRUE(near(colourAt(read.value(), 1, 1), c.premultiplied, c.tolerance))
            << c.what << " " << describe(colourAt(read.value(), 1, 1));
    }
}

/*
 * Runs the picture helpers on small pictures of known colours, then reads back sizes and single
 * pixels to see what they did. Input they cannot use, such as a picture without pixels, has to
 * give an empty result. The temporary rotation tests steer the helper through a stored setting,
 * the working folder and TMPDIR rather than through arguments. These outlive a single test, as do
 * the resource directories, so a test that changes one clears or restores it when it runs to its
 * end.
 */
#include "ImageFixtures.h"

#include "library/imageutil/NSImageExtensions.h"

#include "library/text/SystemLog.h"
#include "platform/SettingsStore.h"
#include "tests/library/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>
#include <sys/stat.h>

namespace lustrava {

namespace {

using namespace testing;
using namespace NSImageExtensions;

const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);

TEST(PixelUtilities, HueAngleWrapsInTurns)
{
    const float quarter = float(std::numbers::pi / 2);
    // Whole turns drop out, so 1.25 and -0.75 both come to a quarter turn. A half turn keeps the
    // sign of its input: -1.5 gives minus pi, 0.5 gives plus pi.
    const std::pair<float, float> cases[] = {
        { 0.25f, quarter },
        { 1.25f, quarter },
        { -0.75f, quarter },
        { -1.5f, float(-std::numbers::pi) },
        { 0.0f, 0.0f },
        { 1.0f, 0.0f },
        { 0.5f, float(std::numbers::pi) },
    };
    for (const auto &[hue, angle] : cases)
        EXPECT_EQ(hueAdjustAngle(hue), angle) << "hue " << hue;
}

TEST(PixelUtilities, HueAndSaturation)
{
    ImageRef picture = solidImage(4, 3, 255, 0, 0);
    // A third of a turn carries red to green; the checks allow two steps per channel for rounding.
    ImageRef turned = imageByAdjustingHue(*picture, 1.0f / 3);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSizeF(4, 3));
    const Rgba green = at(pixelsOf(*turned), 1, 1);
    EXPECT_LE(green.r, 2);
    EXPECT_GE(green.g, 253);
    EXPECT_LE(green.b, 2);

    // The last argument 0 takes out all saturation, which leaves the three colour channels equal
    // whatever the hue turn.
    ImageRef grey = imageByAdjustingHue(*solidImage(4, 3, 200, 40, 90), 0.1f, 0.0f);
    ASSERT_TRUE(grey);
    const Rgba g = at(pixelsOf(*grey), 2, 2);
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.g, g.b);
    EXPECT_EQ(g.a, 255);

    EXPECT_TRUE(imageWithCIFilter(*picture, "CIColorControls"));
    EXPECT_FALSE(imageWithCIFilter(*picture, "CINoSuchFilter"));
    EXPECT_FALSE(imageByAdjustingHue(*Image::init(), 0.5f)) << "no pixels, no picture";
}

TEST(PixelUtilities, RotationTakesTheLow16BitsAndTurnsOnlyFrom1To359)
{
    ImageRef picture = twoColourImage(200, 100, red, blue, false);
    // Sizes after the turn; an empty one stands for the bounding box of a slight turn.
    const QSizeF wide(200, 100), tall(100, 200);
    // 65626 is 65536 + 90 and -65446 is -65536 + 90, so the low 16 bits of both read 90 and the
    // picture turns. 65536 leaves 0. The low bits of -90 and 400 lie outside 1 to 359, so nothing
    // turns, while 180 does turn without changing the size.
    const std::pair<int32_t, QSizeF> cases[] = {
        { 90, tall },     { 0, wide },     { 360, wide }, { -90, wide }, { 400, wide }, { 65626, tall },
        { -65446, tall }, { 65536, wide }, { 180, wide }, { 1, {} },     { 359, {} },
    };
    for (const auto &[degrees, size] : cases) {
        ImageRef rotated = imageByRotatingByDegrees(*picture, degrees);
        ASSERT_TRUE(rotated) << degrees;
        if (size.isEmpty()) {
            // One degree needs about 200 cos 1 + 100 sin 1 = 201.7 by 103.5, so both sides grow.
            EXPECT_GT(rotated->size().width(), 200) << degrees;
            EXPECT_GT(rotated->size().height(), 100) << degrees;
        } else {
            EXPECT_EQ(rotated->size(), size) << degrees;
        }
    }
    // Counter-clockwise: the right (blue) half ends on top.
    const QImage quarter = pixelsOf(*imageByRotatingByDegrees(*picture, 90));
    EXPECT_EQ(at(quarter, 50, 10), bluePixel);
    EXPECT_EQ(at(quarter, 50, 190), redPixel);
    EXPECT_TRUE(
        sameBytes(Bitmap(pixelsOf(*imageByRotatingByDegrees(*picture, 360))), Bitmap(pixelsOf(*picture))));

    EXPECT_FALSE(imageByRotatingByDegrees(*Image::init(), 90));
}

TEST(PixelUtilities, AlphaComponentScalesEveryPixel)
{
    QImage source(3, 1, QImage::Format_RGBA8888_Premultiplied);
    const uchar bytes[] = { 255, 0, 0, 255, 128, 64, 0, 128, 0, 0, 0, 0 };
    memcpy(source.scanLine(0), bytes, sizeof bytes);
    ImageRef halved = imageWithAlphaComponent(*Image::initWithBitmap(Bitmap(source)), 0.5f);
    ASSERT_TRUE(halved);
    const QImage pixels = pixelsOf(*halved);
    // The colours are premultiplied and shrink together with alpha: 255 x 0.5 = 127.5 rounds up to
    // 128, and 128, 64, 0, 128 becomes 64, 32, 0, 64.
    EXPECT_EQ(at(pixels, 0, 0), (Rgba { 128, 0, 0, 128 }));
    EXPECT_EQ(at(pixels, 1, 0), (Rgba { 64, 32, 0, 64 }));
    EXPECT_EQ(at(pixels, 2, 0), clearPixel);
    EXPECT_FALSE(imageWithAlphaComponent(*Image::initWithBitmap(Bitmap(source)), std::nanf("")));
}

TEST(PixelUtilities, CanvasScaling)
{
    ImageRef picture = solidImage(400, 200, 255, 0, 0);
    // The 400 x 200 picture fits at a quarter of its size, 100 x 50, which leaves (100 - 50) / 2 =
    // 25 clear rows above and below.
    ImageRef canvas = scaleImageToSize(*picture, { 100, 100 });
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->size(), QSizeF(100, 100));
    const QImage pixels = pixelsOf(*canvas);
    for (int row : { 0, 24, 25, 74, 75, 99 })
        EXPECT_EQ(at(pixels, 50, row), row >= 25 && row < 75 ? redPixel : clearPixel) << "row " << row;
    // The call has a side effect on its argument: the source goes from 400 x 200 to 100 x 50 and
    // is left scaling when resized.
    EXPECT_EQ(picture->size(), QSizeF(100, 50)) << "the picture keeps its fitted size";
    EXPECT_TRUE(picture->scalesWhenResized());

    ImageRef portrait = solidImage(200, 400, 255, 0, 0);
    const QImage sideBands = pixelsOf(*scaleImageToSize(*portrait, { 100, 100 }));
    for (int x : { 24, 25, 74, 75 })
        EXPECT_EQ(at(sideBands, x, 50), x >= 25 && x < 75 ? redPixel : clearPixel) << "column " << x;
    EXPECT_EQ(portrait->size(), QSizeF(50, 100));

    ImageRef half = scaleImage(*solidImage(400, 200, 255, 0, 0), 0.5f);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSizeF(200, 100));
    const QImage filled = pixelsOf(*half);
    EXPECT_EQ(at(filled, 0, 0), redPixel);
    EXPECT_EQ(at(filled, 199, 99), redPixel);

    ImageRef untouched = solidImage(40, 20, 255, 0, 0);
    // A target without width is refused, and then the source keeps its size.
    EXPECT_FALSE(scaleImageToSize(*untouched, { 0, 10 }));
    EXPECT_EQ(untouched->size(), QSizeF(40, 20));
}

TEST(PixelUtilities, AverageColor)
{
    QImage packed(2, 1, QImage::Format_RGB888);
    const uchar bytes[] = { 255, 0, 0, 0, 0, 255 };
    memcpy(packed.scanLine(0), bytes, sizeof bytes);
    // Rows of 3 x 3 packed pixels are padded to 12 bytes; the padding is never counted.
    QImage whiteRows(3, 3, QImage::Format_RGB888);
    whiteRows.fill(Qt::white);
    QImage fourBytes(2, 2, QImage::Format_RGBA8888_Premultiplied);
    const uchar quads[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
    memcpy(fourBytes.scanLine(0), quads, 8);
    memcpy(fourBytes.scanLine(1), quads + 8, 8);

    struct Case
    {
        QImage image;
        Color expected;
    };
    // Channel means are divided by 256, not 255: one full channel out of two pixels gives 127.5 /
    // 256 = 0.498046875, and white gives 255 / 256 = 0.99609375. Alpha is nevertheless exactly 1.
    const Case cases[] = {
        { packed, { 0.498046875, 0, 0.498046875, 1 } },
        { whiteRows, { 0.99609375, 0.99609375, 0.99609375, 1 } },
        { fourBytes, { 0.498046875, 0.498046875, 0.498046875, 1 } },
    };
    for (const Case &c : cases) {
        const auto colour = averageColor(*Image::initWithBitmap(Bitmap(c.image)));
        ASSERT_TRUE(colour);
        EXPECT_EQ(*colour, c.expected) << c.image.width() << " x " << c.image.height();
    }
    EXPECT_FALSE(averageColor(*Image::initWithSize({ 10, 10 })));
}

TEST(PixelUtilities, TemporaryRotationWritesOnlyIntoItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("rotated");
    SettingsStore settings;
    // The folder does not exist yet. The helper is not passed its path, so the setting is stored
    // and flushed before the first call.
    settings.setString(temporaryRotationFolderKey, folder);
    ASSERT_TRUE(settings.flush());

    ImageRef picture = solidImage(20, 10, 255, 0, 0);
    const auto written = temporaryImageByRotatingByDegrees(*picture, 90, "/any/where/photo.jpg");
    ASSERT_TRUE(written);
    // Only the last part of the given path is used; its directories do not decide where the file
    // goes.
    EXPECT_EQ(*written, QDir(folder).filePath("photo.jpg"));
    QFile file(*written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A TIFF file starts with one of two byte order marks, whatever its name ends in. The length 4
    // is given because each mark holds a zero byte, which would end a plain string early.
    const QByteArray head = file.read(4);
    EXPECT_TRUE(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4));
    ImageRef readBack = Image::initWithData(file.readAll().prepend(head));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->size(), QSizeF(10, 20));
    struct stat info;
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Zero degrees still writes a file, and a trailing slash does not hide the name before it.
    EXPECT_EQ(temporaryImageByRotatingByDegrees(*picture, 0, "relative/dir/"), QDir(folder).filePath("dir"));
    // These paths end in nothing that can name a file inside the folder, such as .. or a bare
    // slash. Each is refused with exactly one log line.
    for (const QString &nowhere : { QString("/any/.."), QString("."), QString(""), QString("/") }) {
        SystemLogCapture log;
        EXPECT_FALSE(temporaryImageByRotatingByDegrees(*picture, 90, nowhere)) << nowhere.toStdString();
        EXPECT_EQ(log.lines().size(), 1);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList { "dir", "photo.jpg" }));
    EXPECT_FALSE(temporaryImageByRotatingByDegrees(*Image::init(), 90, "x.tif"));

    // With the setting gone, the default folder below the system's temporary path takes over.
    settings.remove(temporaryRotationFolderKey);
    ASSERT_TRUE(settings.flush());
    ASSERT_TRUE(defaultTemporaryRotationFolder());
    EXPECT_EQ(temporaryRotationFolder().value(), defaultTemporaryRotationFolder().value());
    EXPECT_TRUE(defaultTemporaryRotationFolder().value().startsWith(QDir::tempPath() + "/"));
}

// Runs with the working folder and TMPDIR set, restoring both afterwards.
class WorkingFolder
{
public:
    // Members are initialised before the body runs, so the old folder and TMPDIR are saved before
    // either is changed.
    WorkingFolder(const QString &folder, const QByteArray &tmpdir)
        : m_folder(QDir::currentPath()), m_hadTmpdir(qEnvironmentVariableIsSet("TMPDIR")),
          m_tmpdir(qgetenv("TMPDIR"))
    {
        QDir::setCurrent(folder);
        qputenv("TMPDIR", tmpdir);
    }
    ~WorkingFolder()
    {
        QDir::setCurrent(m_folder);
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_tmpdir);
        else
            qunsetenv("TMPDIR");
    }

private:
    QString m_folder;
    // qgetenv returns an empty value for an unset variable as well as for an empty one; this flag
    // tells them apart when restoring.
    bool m_hadTmpdir;
    QByteArray m_tmpdir;
};

TEST(PixelUtilities, TemporaryRotationWithoutAUsableFolderWritesNothing)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ImageRef picture = solidImage(20, 10, 255, 0, 0);
    SettingsStore settings;
    struct Case
    {
        const char *what;
        QByteArray tmpdir;
        QString setting; // empty: none stored
    };
    // The first two cases store no setting, so the default folder under TMPDIR is tried and cannot
    // be made. The third has an existing TMPDIR, yet its relative setting must fail without
    // falling back to it.
    const Case cases[] = {
        { "TMPDIR names a missing folder", QFile::encodeName(work.filePath("missing")), {} },
        { "TMPDIR names a file", QFile::encodeName(work.filePath("plain-file")), {} },
        { "a relative folder setting", QFile::encodeName(work.path()), "rotated" },
    };
    QFile(work.filePath("plain-file")).open(QIODevice::WriteOnly);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setting.isEmpty())
            settings.remove(temporaryRotationFolderKey);
        else
            settings.setString(temporaryRotationFolderKey, c.setting);
        ASSERT_TRUE(settings.flush());
        // Declared outside the inner block, so the result is checked after the working folder and
        // TMPDIR are back in place.
        std::optional<QString> written;
        SystemLogCapture log;
        {
            WorkingFolder inside(work.path(), c.tmpdir);
            written = temporaryImageByRotatingByDegrees(*picture, 90, "/any/where/photo.jpg");
        }
        EXPECT_FALSE(written) << written.value_or(QString()).toStdString();
        EXPECT_EQ(log.lines().size(), 1);
        // The working folder was the test's own, so a folder made from a relative path would show
        // up in this listing.
        EXPECT_EQ(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList { "plain-file" })
            << "nothing made in the working folder";
    }
    settings.remove(temporaryRotationFolderKey);
    ASSERT_TRUE(settings.flush());
}

TEST(PixelUtilities, ResourcesAndBitmapRepresentations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage png(3, 2, QImage::Format_RGBA8888);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(dir.filePath("Tiles.v2.png")));
    // The search directories are set for the whole process; they are cleared below, before the
    // temporary directory disappears.
    Image::setResourceDirectories({ dir.path() });
    const Bitmap found = CreateImageFromResource("Tiles.v2.png");
    EXPECT_EQ(found.width(), 3);
    EXPECT_EQ(found.height(), 2);
    // The name has to match in full: leaving out the middle part or the extension finds nothing.
    EXPECT_TRUE(CreateImageFromResource("Tiles.png").isNull());
    EXPECT_TRUE(CreateImageFromResource("Tiles.v2").isNull());
    Image::setResourceDirectories({});

    ImageRef withReps = Image::init();
    withReps->addRepresentation(ImageRep(solidBitmap(4, 4, 0, 0, 255, 255), QSizeF(2, 2)));
    withReps->addRepresentation(ImageRep(solidBitmap(8, 8, 0, 0, 255, 255)));
    // The first bitmap is returned, not the largest: it is 4 pixels wide, although an 8 x 8 one
    // follows.
    const auto first = BitmapRepresentationOfImage(*withReps);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, QSizeF(2, 2));
    EXPECT_EQ(first->pixelsWide(), 4);

    ImageRef empty = Image::initWithSize({ 4, 3 });
    // With no representation to return, a bitmap is captured at the image's own size, and its last
    // pixel is clear.
    const auto captured = BitmapRepresentationOfImage(*empty);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->size, QSizeF(4, 3));
    EXPECT_EQ(at(captured->bitmap.toResultLayout().image(), 3, 2), clearPixel);
    EXPECT_TRUE(empty->representations().empty()) << "the captured bitmap is not added";
}

} // namespace

} // namespace lustrava

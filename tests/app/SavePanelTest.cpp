#include "LaunchFixture.h"

#include "Pictures.h"
#include "WriteFailures.h"

#include "adapters/saveoptions/SaveOptionsAccessory.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/Clipboard.h"
#include "platform/PictureIO.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The leading bytes each format's files start with, as the formats define them.
QByteArray magicOf(const QString &type)
{
    if (type == typePNG)
        return QByteArray("\x89PNG\r\n\x1a\n");
    if (type == typeJPEG)
        return QByteArray("\xff\xd8\xff");
    if (type == typeTIFF)
        return QByteArray("II*\0", 4);
    if (type == typeBMP)
        return QByteArray("BM");
    if (type == typeWebP)
        return QByteArray("RIFF");
    if (type == typeJPEG2000)
        return QByteArray("\0\0\0\x0cjP  ", 8);
    return {};
}

class SavePanelTest : public LaunchFixture
{
protected:
    QFileDialog *panel() { return ui.window->findChild<QFileDialog *>(); }
    SaveOptionsAccessory *accessory() { return panel()->findChild<SaveOptionsAccessory *>(); }
    QLineEdit *nameField() { return panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }
    QString shownFormat() { return accessory()->formatBox()->currentData().toString(); }

    // Replaces the name in the panel's name field with what the user types.
    void typeName(const QString &name)
    {
        QLineEdit *field = nameField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, name);
    }
    // Return in the name field confirms the panel; it is gone once its deletion has run.
    void pressReturn()
    {
        QTest::keyClick(nameField(), Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The panel is the active window, as it is for a user, so that the name field has the focus.
    void openPanel()
    {
        controller().save();
        ASSERT_TRUE(panel());
        QApplication::setActiveWindow(panel());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
    }
    void openPanelIn(const QString &folder)
    {
        openPanel();
        panel()->setDirectory(folder);
    }

    Bitmap fullSizeComposite()
    {
        return reflectedImage(getCGImageRef(*controller().model.image), controller().environment());
    }
};

} // namespace

TEST_F(SavePanelTest, TheTypedExtensionChoosesTheFormatAndANameWithoutOneGetsTheChosenFormats)
{
    launch();
    // One after another, as a user saves through a day: each panel opens at the format used last.
    const struct
    {
        const char *typed;
        const char *written; // the file's name in the folder
        const QString &type; // the format the panel shows before Return and the bytes written
    } cases[] = {
        { "beach.jpg", "beach.jpg", typeJPEG }, { "dunes", "dunes.jpeg", typeJPEG },
        { "sea.webp", "sea.webp", typeWebP },   { "my.trip", "my.trip.webp", typeWebP },
        { "shore.PNG", "shore.PNG", typePNG },  { "cliff.bmp", "cliff.bmp", typeBMP },
        { "rock.tif", "rock.tif", typeTIFF },   { "wave.jp2", "wave.jp2", typeJPEG2000 },
        { "tide.jpe", "tide.jpe", typeJPEG },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        openPanelIn(m_dir.path());
        typeName(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownFormat(), c.type);
        // The name stays as typed until it is confirmed.
        EXPECT_EQ(nameField()->text(), QString::fromUtf8(c.typed));
        pressReturn();
        EXPECT_FALSE(panel());
        const QByteArray bytes = fileBytes(m_dir.filePath(QString::fromUtf8(c.written)));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes.startsWith(magicOf(c.type))) << bytes.left(12).toHex().toStdString();
        if (c.type == typeWebP)
            EXPECT_EQ(bytes.mid(8, 4), "WEBP");
    }
    // Nothing else was written: no file under a name the user did not ask for.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), std::size(cases) + 1); // and the settings
}

TEST_F(SavePanelTest, AFormatChosenInTheControlGivesTheNameItsExtension)
{
    launch();
    openPanelIn(m_dir.path());
    QComboBox *format = accessory()->formatBox();
    format->setFocus();
    // The keyboard picks the first format whose name starts with the letter typed.
    QTest::keyClick(format, Qt::Key_B);
    EXPECT_EQ(shownFormat(), typeBMP);
    EXPECT_EQ(nameField()->text(), "Stripes.bmp");
    // A folder's name typed goes into the folder, as the panel does, rather than naming a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("album")));
    typeName(QStringLiteral("album"));
    QTest::keyClick(nameField(), Qt::Key_Return);
    ASSERT_TRUE(panel());
    EXPECT_EQ(QDir(panel()->directory()).absolutePath(),
              QDir(m_dir.filePath(QStringLiteral("album"))).absolutePath());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("album.bmp"))));
    typeName(QStringLiteral("holiday"));
    pressReturn();
    const QString album = m_dir.filePath(QStringLiteral("album"));
    EXPECT_TRUE(fileBytes(QDir(album).filePath(QStringLiteral("holiday.bmp"))).startsWith("BM"));
    EXPECT_FALSE(QFile::exists(QDir(album).filePath(QStringLiteral("holiday"))));
}

TEST_F(SavePanelTest, ThePanelOpensWithTheLastFolderAndFormatAlsoAfterResetAndRelaunch)
{
    launch();
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    openPanel();
    // A fresh store: the panel's own folder and TIFF.
    EXPECT_NE(QDir(panel()->directory()).absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(shownFormat(), typeTIFF);
    panel()->setDirectory(folder);
    typeName(QStringLiteral("first.webp"));
    pressReturn();
    ASSERT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("first.webp"))));

    const auto expectLastChoice = [&](const char *when) {
        SCOPED_TRACE(when);
        controller().save();
        ASSERT_TRUE(panel());
        EXPECT_EQ(QDir(panel()->directory()).absolutePath(), QDir(folder).absolutePath());
        EXPECT_EQ(shownFormat(), typeWebP);
        EXPECT_EQ(nameField()->text(), "Stripes.webp");
        panel()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    expectLastChoice("the next save");
    controller().reset(nullptr);
    expectLastChoice("after Reset");
    (void)controller().settings().flush();
    launch();
    expectLastChoice("after a relaunch");

    // A folder that went away and a format that is not one of ours: the panel starts afresh.
    close();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    storeRaw(QStringLiteral("lastSaveFormat"), QStringLiteral("com.example.nonsense"));
    launch();
    controller().save();
    ASSERT_TRUE(panel());
    EXPECT_EQ(shownFormat(), typeTIFF);
    EXPECT_EQ(nameField()->text(), "Stripes.tiff");
}

TEST_F(SavePanelTest, FormatsWithoutAlphaSayWhatTransparentPartsBecomeAndUseTheChosenColour)
{
    launch();
    const Bitmap composite = fullSizeComposite();
    const QImage reference = composite.image().convertToFormat(QImage::Format_RGBA8888);
    // The composite has room beside the tilted picture that is wholly transparent.
    int transparent = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            transparent += qAlpha(reference.pixel(x, y)) == 0;
    ASSERT_GT(transparent, 0);

    // Pixels of the written file, read back by Qt's own reader, where the composite is wholly transparent
    // and wholly opaque. A BMP is exact; a JPEG is compared inside transparent areas away from edges.
    const auto check = [&](const QString &path, const QColor &expected, bool exact) {
        const QImage read = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(read.size(), reference.size());
        int compared = 0;
        const int margin = 16; // two JPEG blocks
        for (int y = margin; y < reference.height() - margin; ++y)
            for (int x = margin; x < reference.width() - margin; ++x) {
                const QRgb want = reference.pixel(x, y);
                if (!exact) {
                    bool inside = true;
                    for (int dy = -margin; dy <= margin && inside; dy += 4)
                        for (int dx = -margin; dx <= margin && inside; dx += 4)
                            inside = qAlpha(reference.pixel(x + dx, y + dy)) == 0;
                    if (!inside)
                        continue;
                }
                const QRgb got = read.pixel(x, y);
                if (qAlpha(want) == 0) {
                    const int tolerance = exact ? 0 : 8;
                    ASSERT_LE(std::abs(qRed(got) - expected.red()), tolerance) << x << "," << y;
                    ASSERT_LE(std::abs(qGreen(got) - expected.green()), tolerance) << x << "," << y;
                    ASSERT_LE(std::abs(qBlue(got) - expected.blue()), tolerance) << x << "," << y;
                    ++compared;
                } else if (exact && qAlpha(want) == 255) {
                    ASSERT_EQ(got & 0xffffff, want & 0xffffff) << x << "," << y;
                }
            }
        EXPECT_GT(compared, 100);
    };

    for (const char *name : { "flat.bmp", "flat.jpg" }) {
        SCOPED_TRACE(name);
        openPanelIn(m_dir.path());
        typeName(QString::fromUtf8(name));
        // The control says what transparent parts become: white unless chosen.
        EXPECT_TRUE(accessory()->flattenLabel()->isVisible());
        EXPECT_EQ(accessory()->flattenLabel()->text(), "Transparent parts become:");
        EXPECT_EQ(accessory()->flattenButton()->text(), "White");
        pressReturn();
        check(m_dir.filePath(QString::fromUtf8(name)), Qt::white, QByteArray(name).endsWith(".bmp"));
    }

    // Another colour, picked in the colour panel with the keyboard.
    openPanelIn(m_dir.path());
    typeName(QStringLiteral("blue.bmp"));
    QTest::mouseClick(accessory()->flattenButton(), Qt::LeftButton);
    auto *picker = panel()->findChild<QColorDialog *>();
    ASSERT_TRUE(picker);
    QLineEdit *html = nullptr;
    for (QLineEdit *field : picker->findChildren<QLineEdit *>())
        if (field->text().startsWith(QLatin1Char('#')))
            html = field;
    ASSERT_TRUE(html);
    html->setFocus();
    QTest::keyClick(html, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(html, QStringLiteral("#3366cc"));
    QTest::keyClick(html, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel()->findChild<QColorDialog *>());
    EXPECT_EQ(accessory()->flattenButton()->text(), "#3366cc");
    pressReturn();
    check(m_dir.filePath(QStringLiteral("blue.bmp")), QColor(0x33, 0x66, 0xcc), true);

    // Formats that keep alpha do not offer it.
    openPanelIn(m_dir.path());
    for (const char *name : { "x.png", "x.tiff", "x.webp", "x.jp2" }) {
        typeName(QString::fromUtf8(name));
        EXPECT_FALSE(accessory()->flattenLabel()->isVisible()) << name;
        EXPECT_FALSE(accessory()->flattenButton()->isVisible()) << name;
    }
}

TEST_F(SavePanelTest, ImagedTextFlattensOntoThePageItWasImagedOnSoWhiteTextStaysVisible)
{
    launch();
    // White text typed on the dark viewer, imaged into a picture whose page is transparent.
    controller().clearTextTimerAction(controller().clearTextTimer);
    controller().textView->moveCursor(QTextCursor::End);
    QTest::keyClicks(controller().textView, QStringLiteral("Hello"));
    const ImageRef before = controller().model.image;
    controller().imageText();
    ASSERT_NE(controller().model.image, before);
    const QColor page = controller().model.resultViewBackgroundColor.toQColor();
    ASSERT_EQ(page, QColor(Qt::black));

    openPanelIn(m_dir.path());
    typeName(QStringLiteral("text.bmp"));
    EXPECT_EQ(accessory()->flattenButton()->text(), "Black");
    pressReturn();
    const QImage read
        = QImage(m_dir.filePath(QStringLiteral("text.bmp"))).convertToFormat(QImage::Format_RGB32);
    const QImage reference = fullSizeComposite().image().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(read.size(), reference.size());
    int transparent = 0, light = 0;
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x) {
            if (qAlpha(reference.pixel(x, y)) == 0) {
                ++transparent;
                ASSERT_EQ(read.pixel(x, y) & 0xffffff, 0u) << x << "," << y;
            }
            light += qGray(read.pixel(x, y)) > 200;
        }
    EXPECT_GT(transparent, 0);
    // The text is still there to read.
    EXPECT_GT(light, 20);

    // A photo after it starts from white again.
    const QString beach = m_dir.filePath(QStringLiteral("beach.png"));
    ASSERT_TRUE(randomBitmap(200, 150, 5).image().save(beach, "PNG"));
    ASSERT_TRUE(controller().openFile(beach));
    openPanelIn(m_dir.path());
    typeName(QStringLiteral("beach.bmp"));
    EXPECT_EQ(accessory()->flattenButton()->text(), "White");
}

namespace {

// Counts the paint events the window's widgets get, on the window's thread.
class PaintCounter : public QObject
{
public:
    std::atomic<int> paints { 0 };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST_F(SavePanelTest, CopySaveAndDragWorkOffTheWindowWhichRepaintsMeanwhileAndGiveTheExactComposite)
{
    launch();
    const QString folder = m_dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", folder.toLocal8Bit());
    PaintCounter counter;
    qApp->installEventFilter(&counter);

    // As each long work starts: where it runs, and whether the window's thread handles a call and
    // repaints the viewer before the work goes on (waited for only as a guard against a hang).
    struct Seen
    {
        bool offTheWindow = false;
        bool windowAnswered = false;
        bool windowRepainted = false;
    };
    Seen seen;
    controller().output().setLongWorkHook([&] {
        seen.offTheWindow = QThread::currentThread() != qApp->thread();
        std::atomic<bool> answered { false };
        const int paintsBefore = counter.paints;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                answered = true;
                viewer().viewport()->update();
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 20000 && !(answered && counter.paints > paintsBefore); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.windowAnswered = answered;
        seen.windowRepainted = counter.paints > paintsBefore;
    });
    const Bitmap composite = fullSizeComposite();
    const auto expectSeen = [&](const char *action) {
        EXPECT_TRUE(seen.offTheWindow) << action;
        EXPECT_TRUE(seen.windowAnswered) << action;
        EXPECT_TRUE(seen.windowRepainted) << action;
        seen = {};
    };

    // Copy: the clipboard's TIFF is the composite's, byte for byte.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    expectSeen("copy");
    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->data(QStringLiteral("image/tiff")), clipboardTIFF(composite).valueOr({}));
    EXPECT_TRUE(sameBytes(Bitmap(PictureIO::readData(contents->data(QStringLiteral("image/tiff"))).value()),
                          composite));

    // Save, through the panel.
    openPanelIn(m_dir.path());
    typeName(QStringLiteral("saved.png"));
    pressReturn();
    expectSeen("save");
    const Result<QImage> saved = PictureIO::readFile(m_dir.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(saved.ok()) << saved.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(saved.value()), composite));

    // Drag: its file holds the composite.
    std::unique_ptr<QMimeData> dragged(controller().output().dragData());
    expectSeen("drag");
    ASSERT_TRUE(dragged);
    ASSERT_EQ(dragged->urls().size(), 1);
    EXPECT_EQ(QFileInfo(dragged->urls().front().toLocalFile()).fileName(), "Stripes.png");
    const Result<QImage> file = PictureIO::readFile(dragged->urls().front().toLocalFile());
    ASSERT_TRUE(file.ok()) << file.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(file.value()), composite));

    qApp->removeEventFilter(&counter);
    qputenv("TMPDIR", savedTemp);
}

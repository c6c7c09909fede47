/*
 * Drives the window's output paths end to end (save panel, clipboard, opening in another program,
 * dragging out) and compares what comes out with a picture rendered afresh. A test launches the
 * window through the fixture, calls the controller, then reads the file or the clipboard data back
 * and compares pixels. Saving, copying and dragging are held to the full-size composite, handing
 * off to the viewer's preview. The failure tests check the alerts and what must stay untouched,
 * such as the old file or the earlier clipboard text. Tests that inspect hand-off or drag files
 * move TMPDIR after the launch and before the output call.
 */
#include "LaunchFixture.h"

#include "Pictures.h"
#include "WriteFailures.h"

#include "adapters/saveoptions/SaveOptions.h"
#include "adapters/saveoptions/SaveOptionsAccessory.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "app/DragOutHandle.h"
#include "output/CompositeMimeData.h"
#include "platform/PictureIO.h"
#include "platform/TiffCodec.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The helpers that work on the save panel dereference panel() unchecked, so a test asserts that
// the panel is there before it calls them.
class OutputControllerTest : public LaunchFixture
{
protected:
    void TearDown() override
    {
        if (m_tmpSet)
            qunsetenv("TMPDIR");
        close();
    }

    // The save panel that save: put on the window, or null.
    QFileDialog *panel() { return ui.window->findChild<QFileDialog *>(); }
    // Reads the line edit inside Qt's own widget dialog by its object name. An empty result means
    // that no such field was found or that it holds no text.
    QString suggestedName()
    {
        auto *name = panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        return name ? name->text() : QString();
    }
    void chooseFormat(const QString &type)
    {
        QComboBox *format = panel()->findChild<SaveOptionsAccessory *>()->formatBox();
        // findData() gives -1 for a type the box does not offer, which would leave the box with no
        // choice at all.
        format->setCurrentIndex(format->findData(type));
    }
    // Confirms the panel with the file as the user would have typed it.
    void confirm(const QString &path)
    {
        panel()->selectFile(path);
        // QFileDialog makes done() protected, so the call goes through the public QDialog one and
        // still lands in the override. It also skips accept() and its question about replacing an
        // existing file, which would otherwise block the test that saves over kept.tiff.
        static_cast<QDialog *>(panel())->done(QDialog::Accepted);
    }

    // The expected picture, rendered anew from the model's image and the settings in force at the
    // time of the call. Call it before anything changes either of them, and with an image in the
    // model, since the reference is followed unchecked.
    Bitmap fullSizeComposite()
    {
        return reflectedImage(getCGImageRef(*controller().model.image), controller().environment());
    }

    // Hand-off files go to a folder of the test's own.
    QString useTemporaryFolder()
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        m_tmpSet = true;
        // Qt reads TMPDIR at each call on Unix, so this already gives the new folder, in the form
        // Qt itself will use for it.
        return QDir::tempPath();
    }

    // Hand-off and drag files are kept in a private folder of ours in the temporary folder.
    static void expectOurPrivateFolder(const QString &file, const QString &temporary)
    {
        // The folder checked is the one that holds the given path, and it must lie directly in the
        // temporary folder. For a drag the caller passes the drag's own folder, so that the check
        // falls on the level above it.
        const QFileInfo folder(QFileInfo(file).absolutePath());
        EXPECT_EQ(QFileInfo(folder.absolutePath()).absoluteFilePath(), QDir(temporary).absolutePath())
            << file.toStdString();
        // isDir() follows links, so a link to a folder would pass without the second half.
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        // The mask keeps the owner, group and other bits and drops Qt's separate bits for the
        // current user (0x0700). Mode 0700 gives 0x7000 and passes; 0755 would give 0x7055 and
        // fail.
        EXPECT_EQ(folder.permissions() & 0x7077,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(folder.ownerId(), ::getuid());
    }

    // Lets TearDown leave TMPDIR alone after a test that did not move it.
    bool m_tmpSet = false;
};

} // namespace

TEST_F(OutputControllerTest, SavePanelIsASheetSuggestingTheSaveName)
{
    launch();
    controller().save();
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(panel()->findChild<SaveOptionsAccessory *>());
    EXPECT_EQ(suggestedName(), "Stripes.tiff");
    ASSERT_TRUE(controller().output().saveOptions());
    EXPECT_EQ(controller().output().saveOptions()->imageUTType(), typeTIFF);

    // Cancelling writes nothing; the options stay for later hand-offs.
    const QString path = m_dir.filePath(QStringLiteral("cancelled.tiff"));
    panel()->selectFile(path);
    panel()->reject();
    // The rejected panel is deleted later, through a posted event. No event loop runs here, so
    // that event is delivered by hand; without it panel() could still find the old dialog, and the
    // next check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(panel());
    EXPECT_TRUE(controller().output().saveOptions());

    // After a photo, its name.
    const QString beach = m_dir.filePath(QStringLiteral("beach.jpg"));
    ASSERT_TRUE(randomBitmap(320, 240, 3, true).image().save(beach, "JPEG"));
    controller().imagePathChanged(beach);
    controller().saveAndEdit();
    // The wish to open the saved file in an editor is recorded as soon as the panel is asked for,
    // before any file is confirmed.
    EXPECT_TRUE(controller().output().openInEditor());
    ASSERT_TRUE(panel());
    EXPECT_EQ(suggestedName(), "beach Reflection.tiff");
}

TEST_F(OutputControllerTest, ConfirmingWritesTheFullSizeCompositeInTheChosenFormat)
{
    launch();
    // The picture is put straight into the model, so loadImage() has to follow for the viewer to
    // show it. At 1500 by 1000 it is large enough for preview and composite to differ in size.
    controller().model.image = Image::initWithBitmap(randomBitmap(1500, 1000, 12));
    controller().loadImage();
    controller().save();
    ASSERT_TRUE(panel());
    chooseFormat(typePNG);
    // Choosing a format rewrites the extension of the name already suggested, here from .tiff to
    // .png.
    EXPECT_EQ(suggestedName(), "Stripes.png");
    // A name without a format's extension gets the chosen format's.
    confirm(m_dir.filePath(QStringLiteral("chosen")));
    const QString path = m_dir.filePath(QStringLiteral("chosen.png"));
    EXPECT_TRUE(fileBytes(path).startsWith("\x89PNG"));
    const Result<QImage> read = PictureIO::readFile(path);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    const Bitmap composite = fullSizeComposite();
    EXPECT_TRUE(sameBytes(Bitmap(read.value()), composite));
    // The preview is far smaller than what was saved.
    EXPECT_LT(viewer().image().width(), composite.width());
}

TEST_F(OutputControllerTest, FailedSaveSaysSoAndKeepsTheOldFile)
{
    launch();
    const QString path = m_dir.filePath(QStringLiteral("kept.tiff"));
    const QByteArray old("the file saved before");
    {
        // The inner block closes the file, so the old bytes are on disk before the save begins.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    controller().save();
    ASSERT_TRUE(panel());
    {
        // The limit object lives just for the confirmation, so the checks after it run without it.
        const FileSizeLimit nearlyFull(4096);
        confirm(path);
    }
    EXPECT_EQ(fileBytes(path), old);
    // The pattern would also match a partly written file left beside the old one under a name
    // starting with "kept".
    EXPECT_EQ(QDir(m_dir.path()).entryList({ QStringLiteral("kept*") }, QDir::Files),
              QStringList { "kept.tiff" });
    QMessageBox *alert = ui.window->findChild<QMessageBox *>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "The picture could not be saved.");
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("kept.tiff")));
    // Naming the file is not enough: the text must run more than 20 characters past the full path,
    // which leaves room for a reason. A path of 40 characters needs a text of at least 61.
    EXPECT_GT(alert->informativeText().size(), QDir::toNativeSeparators(path).size() + 20);
}

TEST_F(OutputControllerTest, CopyPutsAnLZWTIFFOfTheFullSizeCompositeAndPNGOnRequest)
{
    launch();
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    // The clipboard owns this object, so the pointer must not be used once the clipboard is filled
    // again further down.
    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    const QStringList both = { QStringLiteral("image/tiff"), QStringLiteral("image/png") };
    // List equality checks the order too: TIFF comes first, and nothing else is offered.
    EXPECT_EQ(contents->formats(), both);
    // The PNG is made only when asked for, then once.
    const auto *composite = dynamic_cast<const CompositeMimeData *>(contents);
    // The cast works because the clipboard hands back the very object the application put there,
    // which gives access to its count of encodings.
    ASSERT_TRUE(composite);
    EXPECT_EQ(composite->pngEncodings(), 0);
    const QByteArray png = contents->data(QStringLiteral("image/png"));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(sameBytes(Bitmap(PictureIO::readData(png).value()), fullSizeComposite()));
    contents->data(QStringLiteral("image/png"));
    // The second request was answered from the PNG already made, so the count stays at one.
    EXPECT_EQ(composite->pngEncodings(), 1);
    const QByteArray tiff = contents->data(QStringLiteral("image/tiff"));
    const Result<TiffCodec::Header> header = TiffCodec::readHeader(tiff);
    ASSERT_TRUE(header);
    // 5 is the TIFF compression tag's value for LZW.
    EXPECT_EQ(header->compression, 5);
    EXPECT_TRUE(sameBytes(Bitmap(PictureIO::readData(tiff).value()), fullSizeComposite()));

    // Without its sound the copy still happens.
    controller().harpSound.reset();
    // Overwrites the first copy, so the formats seen afterwards can come only from the second one.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), both);
}

TEST_F(OutputControllerTest, EachHandOffWritesAndOpensTheViewersPicture)
{
    launch();
    const QString folder = useTemporaryFolder();
    QStringList opened;
    // Stands in for the desktop's opener: it records the path, and true reports that the file was
    // opened.
    controller().output().setFileOpener([&opened](const QString &path) {
        opened << path;
        return true;
    });
    controller().openInPreview();
    controller().openInPreview();
    ASSERT_EQ(opened.size(), 2);
    // Two hand-offs of the same picture get different names, so the second does not overwrite a
    // file that a program may still be showing.
    EXPECT_NE(opened[0], opened[1]);
    for (const QString &path : opened) {
        expectOurPrivateFolder(path, folder);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(opened[0]).absolutePath());
        EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
        const Result<QImage> read = PictureIO::readFile(path);
        ASSERT_TRUE(read.ok());
        // Compared with the viewer's image, not with the full-size composite that save and copy
        // give.
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), viewer().image()));
    }
}

TEST_F(OutputControllerTest, HandOffWithoutAViewerSaysWhereTheFileIs)
{
    launch();
    const QString folder = useTemporaryFolder();
    // False reports that no program took the file.
    controller().output().setFileOpener([](const QString &) { return false; });
    controller().openInPreview();
    EXPECT_TRUE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty());
    // The private folder's name ends in the user's number, for example lustrava-1000.
    const QString ours = QDir(folder).filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    const QStringList written = QDir(ours).entryList({ QStringLiteral("*.png") }, QDir::Files);
    // The file stays although nothing opened it, since the alert tells the user where to find it.
    ASSERT_EQ(written.size(), 1);
    const QString path = QDir(ours).filePath(written.front());
    auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("There is no program to show the picture."));
    EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral("\u201C%1\u201D").arg(path)))
        << alerts[0].informative.toStdString();

    // The desktop's own opener, finding no program (xdg-open's answer 3), is told the same way.
    QFile fake(m_dir.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nexit 3\n");
    // Closing writes out the script and frees it to be run; Linux refuses to execute a file still
    // open for writing.
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path0 = qgetenv("PATH");
    // The test's folder goes first in PATH, so the fake is found before an installed xdg-open.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + path0);
    controller().output().setFileOpener({});
    controller().openInPreview();
    // The program's answer arrives later, through the event loop. The wait ends at the first
    // alert, or after 200 rounds of 50 ms, about ten seconds.
    for (int i = 0; i < 200 && ui.window->findChildren<QMessageBox *>().isEmpty(); ++i)
        QTest::qWait(50);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and would
    // keep the changed PATH for later tests.
    qputenv("PATH", path0);
    alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("There is no program to show the picture."));
    // One file from each of the two hand-offs.
    EXPECT_EQ(QDir(ours).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 2);
}

TEST_F(OutputControllerTest, ASourcePhotoDeletedAfterOpeningMakesSaveAndCopySaySo)
{
    launch();
    const QString photo = m_dir.filePath(QStringLiteral("beach.jpg"));
    // A JPEG larger than the viewer: only the preview's reduced decode is held.
    ASSERT_TRUE(randomBitmap(2400, 1600, 4, true).image().save(photo, "JPEG"));
    ASSERT_TRUE(controller().openFile(photo));
    ASSERT_TRUE(QFile::remove(photo));
    const QString said = QStringLiteral(
        "\u201Cbeach.jpg\u201D is no longer there: it was moved or deleted after it was opened. Open it "
        "again from where it is now.");

    controller().save();
    // The missing photo is noticed before a panel is offered, so the user is not asked for a name
    // in vain.
    EXPECT_EQ(panel(), nullptr);
    auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("The picture could not be read."));
    EXPECT_EQ(alerts[0].informative, said);

    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    // A copy that fails leaves the clipboard as it was.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
    alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].informative, said);
}

TEST_F(OutputControllerTest, DragOutCarriesTheFullSizeCompositeAsANamedPNGFileAndAsData)
{
    launch();
    const QString folder = useTemporaryFolder();
    for (int drag = 0; drag < 2; ++drag) {
        // The caller owns the data it gets, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(controller().output().dragData());
        ASSERT_TRUE(data);
        ASSERT_EQ(data->urls().size(), 1);
        const QString path = data->urls().front().toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Stripes.png"));
        EXPECT_TRUE(QFileInfo(path).absoluteDir().dirName().startsWith("lustrava-drag-"));
        // With a path such as lustrava-1000/lustrava-drag-x/Stripes.png this checks lustrava-1000,
        // the folder that holds the drag folders.
        expectOurPrivateFolder(QFileInfo(path).absolutePath(), folder);
        const Result<QImage> file = PictureIO::readFile(path);
        ASSERT_TRUE(file.ok()) << file.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(file.value()), fullSizeComposite()));
        EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
        const Result<QImage> png = PictureIO::readData(data->data(QStringLiteral("image/png")));
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(sameBytes(Bitmap(png.value()), fullSizeComposite()));
    }
    // Each drag has a folder of its own, so both files keep the save name.
    const QString ours = QDir(folder).filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    // Both folders are still there although their data objects are gone: the files outlive the
    // drag data, so a receiver can read them afterwards.
    EXPECT_EQ(QDir(ours).entryList({ QStringLiteral("lustrava-drag-*") }, QDir::Dirs).size(), 2);
    EXPECT_TRUE(QDir(folder).entryList({ QStringLiteral("lustrava-drag-*") }, QDir::Dirs).isEmpty());
}

TEST(DragOutHandle, PressingAndMovingAsksForTheDrag)
{
    DragOutHandle handle;
    handle.resize(80, 20);
    handle.show();
    QSignalSpy asked(&handle, &DragOutHandle::dragRequested);
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&handle, QPoint(6, 5)); // not yet a drag
    EXPECT_EQ(asked.count(), 0);
    // The distance counts from the press at x = 5. With a start distance of 10 the pointer goes to
    // x = 45, well past the threshold.
    QTest::mouseMove(&handle, QPoint(5 + 4 * QApplication::startDragDistance(), 5));
    EXPECT_EQ(asked.count(), 1);
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(40, 5));
}

TEST_F(OutputControllerTest, NoPictureInTheViewerNoHandOff)
{
    launch(false);
    // Launched with false, the viewer starts empty, which is the case under test.
    ASSERT_TRUE(viewer().image().isNull());
    const QString folder = useTemporaryFolder();
    int opened = 0;
    // Counts the call and reports success in one expression, as the count is above zero once
    // raised.
    controller().output().setFileOpener([&opened](const QString &) { return ++opened > 0; });
    controller().openInPreview();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty());
}

TEST_F(OutputControllerTest, CloseWithoutSavingHidesTheWindowAndKeepsTheState)
{
    launch();
    const ImageRef picture = controller().model.image;
    controller().closeNoSave();
    EXPECT_FALSE(ui.window->isVisible());
    // The model still holds the same image after the window is hidden.
    EXPECT_EQ(controller().model.image, picture);
    EXPECT_TRUE(QDir(m_dir.path())
                    .entryList({ QStringLiteral("*.png"), QStringLiteral("*.tif*") }, QDir::Files)
                    .isEmpty());
}

TEST_F(OutputControllerTest, SettingsThatGiveNoCompositeMakeSaveCopyAndDragSaySo)
{
    launch();
    // A Height that leaves less than one row of reflection: there is no composite to give.
    auto *height = ui.window->findChild<QLineEdit *>(QStringLiteral("perspectiveHeightTextField"));
    ASSERT_TRUE(height);
    // Select all, type, then Return: the 0 replaces the old number, and Return hands it to the
    // setting.
    QTest::keyClick(height, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(height, QStringLiteral("0"));
    QTest::keyClick(height, Qt::Key_Return);
    // Makes sure the setting really yields no composite; otherwise the failures expected below
    // would prove nothing.
    ASSERT_TRUE(fullSizeComposite().isNull());
    // Drops any alert raised while the height was entered, so the counts below cover one output
    // call each.
    takeAlerts();

    const QString path = m_dir.filePath(QStringLiteral("nothing.tiff"));
    controller().save();
    // Unlike with a deleted photo, the panel does open here; the failure is told after the
    // confirmation, and no file is made.
    ASSERT_TRUE(panel());
    confirm(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, OutputActions::compositeFailureMessage());

    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
    alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, OutputActions::compositeFailureMessage());

    // Without a composite there is no drag data at all, and the user gets the same message as for
    // save and copy.
    EXPECT_EQ(controller().output().dragData(), nullptr);
    alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, OutputActions::compositeFailureMessage());
}

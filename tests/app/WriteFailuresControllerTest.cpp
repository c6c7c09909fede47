/*
 * Drives the window's save, hand-off, copy and text-imaging actions while their files cannot be
 * written or read, and checks what the user is told and what stays on disk. The fixture points
 * TMPDIR at a folder of its own; cases then redirect it to failing folders, or cap the size of
 * files with a FileSizeLimit held in a block. After each action takeAlerts gives the messages
 * shown, and the current picture, the clipboard or the target is compared with its state before.
 */
#include "LaunchFixture.h"

#include "Pictures.h"
#include "WriteFailures.h"

#include "platform/TiffCodec.h"
#include "platform/geometry/Geometry.h"
#include "render/ImageConversions.h"
#include "sources/StyledTextHTML.h"

#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Every write of the window's actions, into places where it cannot go; the temporary folder is the
// test's own, changed per case.
class WriteFailuresControllerTest : public LaunchFixture
{
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the value is kept here and put back in
        // TearDown; otherwise later tests would write into a folder that is gone.
        m_savedTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp")));
        m_temp = m_dir.filePath(QStringLiteral("temp"));
        useTemporaryFolder(m_temp);
    }

    void TearDown() override
    {
        // The window closes while TMPDIR still names the test's folder; the old value comes back
        // last.
        close();
        unlock(m_dir.path());
        qputenv("TMPDIR", m_savedTemp);
    }

    // The environment holds bytes, so the name is encoded as Qt encodes file names.
    void useTemporaryFolder(const QString &folder) { qputenv("TMPDIR", QFile::encodeName(folder)); }

    // Saves through the panel to exactly this path.
    void saveTo(const QString &path)
    {
        // save() returns with the panel still open, which is why the panel can be looked up and
        // answered afterwards.
        controller().save();
        auto *panel = ui.window->findChild<QFileDialog *>();
        ASSERT_TRUE(panel);
        panel->selectFile(path);
        ASSERT_EQ(panel->selectedFiles().value(0), path);
        // QFileDialog makes done() protected, so the call goes through QDialog, where it is
        // public; being virtual, it still reaches the panel's own version. It also passes by
        // accept(), which could ask about overwriting and wait for an answer.
        static_cast<QDialog *>(panel)->done(QDialog::Accepted);
        // Deletions posted with deleteLater() wait for the event loop, which a test does not run.
        // Without this, the next findChild could return the panel that was just closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList temporaryFiles(const QString &pattern) const
    {
        // Looks in the test's own folder even while TMPDIR points somewhere else.
        return QDir(m_temp).entryList({ pattern }, QDir::Files);
    }

    QString m_temp;
    QByteArray m_savedTemp;
};

} // namespace

TEST_F(WriteFailuresControllerTest, ASaveThatCannotBeWrittenNamesTheFileAndWhyAndKeepsWhatWasThere)
{
    launch();
    for (const FailingTarget &target : failingTargets(m_dir.path())) {
        const TargetState before = stateOf(target.path);
        saveTo(target.path);
        const QList<Shown> alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << target.what;
        EXPECT_EQ(alerts[0].text, "The picture could not be saved.") << target.what;
        const QString named = QStringLiteral("\u201C%1\u201D").arg(QDir::toNativeSeparators(target.path));
        EXPECT_TRUE(alerts[0].informative.startsWith(named)) << target.what;
        // The message must go on for more than 24 characters after the quoted path, so the name
        // alone does not pass. A path of 8 characters is 10 with its quotes, and the whole text
        // then needs at least 35.
        EXPECT_GT(alerts[0].informative.size(), named.size() + 24)
            << target.what << ": " << alerts[0].informative.toStdString();
        EXPECT_EQ(stateOf(target.path), before) << target.what;
    }

    // An existing file on a disk that fills up while it is written.
    const QString kept = m_dir.filePath(QStringLiteral("kept.tiff"));
    ASSERT_TRUE(writeBytes(kept, "the picture saved before"));
    {
        // The 24 bytes already in the file are well under this limit; the new picture is what has
        // to exceed it.
        const FileSizeLimit nearlyFull(2048);
        saveTo(kept);
    }
    ASSERT_EQ(takeAlerts().size(), 1);
    EXPECT_EQ(fileBytes(kept), QByteArray("the picture saved before"));
    // The wildcard would also find a partial file left beside the target under a longer name, such
    // as "kept.tiff.part".
    EXPECT_EQ(QDir(m_dir.path()).entryList({ QStringLiteral("kept*") }, QDir::Files),
              QStringList { "kept.tiff" });
}

TEST_F(WriteFailuresControllerTest, AHandOffThatCannotBeWrittenSaysSoAndOpensNothing)
{
    launch();
    int opened = 0;
    // Stands in for the real viewer and reports success, so a call by mistake shows up in the
    // count and nowhere else.
    controller().output().setFileOpener([&opened](const QString &) { return ++opened > 0; });
    // Listed before the failures, so that a fallback into the working directory would show as an
    // extra name at the end.
    const QStringList here = QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files);
    for (const FailingFolder &folder : failingFolders(m_dir.path())) {
        useTemporaryFolder(folder.folder);
        controller().openInPreview();
        const QList<Shown> alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << folder.what;
        EXPECT_EQ(alerts[0].text, "The picture could not be handed to the viewer.") << folder.what;
        EXPECT_FALSE(alerts[0].informative.isEmpty()) << folder.what;
    }
    // The folder takes files again, so the next failure comes from the size limit alone.
    useTemporaryFolder(m_temp);
    {
        const FileSizeLimit nearlyFull(512);
        controller().openInPreview();
    }
    const QList<Shown> alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].informative.contains(m_temp)) << alerts[0].informative.toStdString();
    EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral(".png")));

    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(temporaryFiles(QStringLiteral("*.png*")).isEmpty());
    EXPECT_EQ(QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files), here);
}

TEST_F(WriteFailuresControllerTest, ACopyThatCannotBeMadeLeavesTheClipboardAndSaysWhy)
{
    launch();
    // The current picture's file goes away after it was opened: nothing can be read for the copy.
    const QString photo = m_dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(randomBitmap(120, 80, 4, true).image().save(photo, "PNG"));
    controller().imagePathChanged(photo);
    ASSERT_EQ(controller().model.image->filePath(), photo);
    ASSERT_TRUE(QFile::remove(photo));
    // The picture is referenced anew once its file is gone, so the copy cannot live on pixels that
    // the first object had already read. Making the reference succeeds; only reading fails.
    controller().model.image = Image::initByReferencingFile(photo);
    ASSERT_TRUE(controller().model.image);
    // A known text on the clipboard shows whether the failed copy cleared or replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("The picture could not be read."));
    EXPECT_TRUE(alerts[0].informative.startsWith(QStringLiteral("\u201Cphoto.png\u201D is no longer there")));
}

TEST_F(WriteFailuresControllerTest, TextImagingIntoAFolderThatTakesNoFileSaysSoAndKeepsThePicture)
{
    launch();
    const ImageRef before = controller().model.image;
    for (const FailingFolder &folder : failingFolders(m_dir.path())) {
        useTemporaryFolder(folder.folder);
        controller().imageText();
        const QList<Shown> alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << folder.what;
        EXPECT_EQ(alerts[0].text, "There was an error saving the text as HTML.") << folder.what;
        EXPECT_EQ(alerts[0].informative, "The text can not be imaged.") << folder.what;
        EXPECT_EQ(controller().model.image, before) << folder.what;
    }
    useTemporaryFolder(m_temp);
    {
        // The file can be created in this folder but the page does not fit in 16 bytes, so the
        // write fails later than in the loop above.
        const FileSizeLimit nearlyFull(16);
        controller().imageText();
    }
    const QList<Shown> alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, "There was an error saving the text as HTML.");
    EXPECT_EQ(controller().model.image, before);
    EXPECT_TRUE(temporaryFiles(QStringLiteral("*.tif")).isEmpty());
}

TEST_F(WriteFailuresControllerTest, ACaptureThatDoesNotFitOnTheDiskIsRefusedWholeNeverShownHalf)
{
    launch();
    CGSize size;
    // Measures the page that imageText() writes first. A page of 1000 bytes gives a limit of 1064,
    // enough for the page and too little for its picture.
    const std::optional<QString> page = controller().getHTMLMessage(UTF8StringEncoding, &size);
    ASSERT_TRUE(page);
    const ImageRef before = controller().model.image;
    {
        // Room for the page, not for the picture of it.
        const FileSizeLimit nearlyFull(rlim_t(page->toUtf8().size() + 64));
        controller().imageText();
    }
    const QStringList pictures = temporaryFiles(QStringLiteral("*.tif"));
    ASSERT_EQ(pictures.size(), 1);
    const QString path = QDir(m_temp).filePath(pictures.front());
    // The one picture file left has no bytes at all, so no part of a capture can be opened as if
    // it were whole.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    const QList<Shown> alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, "The picture could not be opened.");
    EXPECT_TRUE(alerts[0].informative.contains(pictures.front())) << alerts[0].informative.toStdString();
    EXPECT_EQ(controller().model.image, before);
    EXPECT_TRUE(temporaryFiles(QStringLiteral("*.tif.*")).isEmpty());
}

TEST_F(WriteFailuresControllerTest, ATrimmedCaptureThatDoesNotFitKeepsTheKeyedPicture)
{
    launch();
    // A first run without a limit supplies the trimmed picture and its file size for comparison.
    controller().imageText();
    ASSERT_TRUE(takeAlerts().isEmpty());
    const Bitmap trimmed = getCGImageRef(*controller().model.image);
    const qint64 trimmedSize = QFileInfo(controller().model.image->filePath()).size();
    const QStringList first = temporaryFiles(QStringLiteral("*.tif"));

    // The trimmed rewrite is uncompressed and needs more room than the LZW capture of the page.
    {
        // One byte less than the same rewrite took before: if it was 5000 bytes, the limit is
        // 4999.
        const FileSizeLimit nearlyFull(rlim_t(trimmedSize - 1));
        controller().imageText();
    }
    QStringList pictures = temporaryFiles(QStringLiteral("*.tif"));
    // Both runs write into the same folder, so the first run's names are taken out to leave the
    // second run's file.
    for (const QString &name : first)
        pictures.removeOne(name);
    ASSERT_EQ(pictures.size(), 1);
    const QByteArray kept = fileBytes(QDir(m_temp).filePath(pictures.front()));
    const Result<TiffCodec::Header> header = TiffCodec::readHeader(kept);
    // Still the LZW capture of the whole page, not a cut-off rewrite.
    ASSERT_TRUE(header);
    // 5 is the TIFF code for LZW; an uncompressed file would have 1.
    EXPECT_EQ(header->compression, 5);
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_EQ(controller().model.image->filePath(), QDir(m_temp).filePath(pictures.front()));
    // The whole keyed page, larger than its trimmed content.
    const Bitmap shown = getCGImageRef(*controller().model.image);
    EXPECT_GT(shown.width(), trimmed.width());
    EXPECT_GT(shown.height(), trimmed.height());
    EXPECT_TRUE(temporaryFiles(QStringLiteral("*.tif.*")).isEmpty());
}

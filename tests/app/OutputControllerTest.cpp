#include "LaunchFixture.h"

#include "Pictures.h"
#include "WriteFailures.h"

#include "platform/PictureIO.h"
#include "platform/TiffCodec.h"
#include "platform/saveoptions/SaveOptions.h"
#include "platform/saveoptions/SaveOptionsAccessory.h"
#include "platform/saveoptions/TypeIdentifiers.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>

#include <csignal>
#include <sys/resource.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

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
    QString suggestedName()
    {
        auto *name = panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        return name ? name->text() : QString();
    }
    void chooseFormat(const QString &type)
    {
        QComboBox *format = panel()->findChild<SaveOptionsAccessory *>()->formatBox();
        format->setCurrentIndex(format->findData(type));
    }
    // Confirms the panel with the file as the user would have typed it.
    void confirm(const QString &path)
    {
        panel()->selectFile(path);
        static_cast<QDialog *>(panel())->done(QDialog::Accepted);
    }

    Bitmap fullSizeComposite()
    {
        return reflectedImage(getCGImageRef(*controller().image), controller().environment());
    }

    // Hand-off files go to a folder of the test's own.
    QString useTemporaryFolder()
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        m_tmpSet = true;
        return QDir::tempPath();
    }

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
    ASSERT_TRUE(controller().saveOptions);
    EXPECT_EQ(controller().saveOptions->imageUTType(), typeTIFF);

    // Cancelling writes nothing; the options stay for later hand-offs.
    const QString path = m_dir.filePath(QStringLiteral("cancelled.tiff"));
    panel()->selectFile(path);
    panel()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(panel());
    EXPECT_TRUE(controller().saveOptions);

    // After a photo, its name.
    const QString beach = m_dir.filePath(QStringLiteral("beach.jpg"));
    ASSERT_TRUE(randomBitmap(320, 240, 3, true).image().save(beach, "JPEG"));
    controller().imagePathChanged(beach);
    controller().saveAndEdit();
    EXPECT_TRUE(controller().openInEditor);
    ASSERT_TRUE(panel());
    EXPECT_EQ(suggestedName(), "beach Reflection.tiff");
}

TEST_F(OutputControllerTest, ConfirmingWritesTheFullSizeCompositeInTheChosenFormat)
{
    launch();
    controller().image = Image::initWithBitmap(randomBitmap(1500, 1000, 12));
    controller().loadImage();
    controller().save();
    ASSERT_TRUE(panel());
    chooseFormat(typePNG);
    EXPECT_EQ(suggestedName(), "Stripes.png");
    // The path as given, whatever its extension.
    const QString path = m_dir.filePath(QStringLiteral("chosen.tiff"));
    confirm(path);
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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    controller().save();
    ASSERT_TRUE(panel());
    {
        const FileSizeLimit nearlyFull(4096);
        confirm(path);
    }
    EXPECT_EQ(fileBytes(path), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList({ QStringLiteral("kept*") }, QDir::Files),
              QStringList { "kept.tiff" });
    QMessageBox *alert = ui.window->findChild<QMessageBox *>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "The picture could not be saved.");
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("kept.tiff")));
    EXPECT_GT(alert->informativeText().size(), QDir::toNativeSeparators(path).size() + 20);
}

TEST_F(OutputControllerTest, CopyPutsOnlyAnLZWTIFFOfTheFullSizeComposite)
{
    launch();
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->formats(), QStringList { QStringLiteral("image/tiff") });
    const QByteArray tiff = contents->data(QStringLiteral("image/tiff"));
    const std::optional<TiffCodec::Header> header = TiffCodec::readHeader(tiff);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->compression, 5);
    EXPECT_TRUE(sameBytes(Bitmap(PictureIO::readData(tiff).value()), fullSizeComposite()));

    // Without its sound the copy still happens.
    controller().harpSound.reset();
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    controller().putImageOnClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              QStringList { QStringLiteral("image/tiff") });
}

TEST_F(OutputControllerTest, EachHandOffWritesAndOpensTheViewersPicture)
{
    launch();
    const QString folder = useTemporaryFolder();
    QStringList opened;
    controller().fileOpener = [&opened](const QString &path) {
        opened << path;
        return true;
    };
    controller().openInPreview();
    controller().openInPreview();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    for (const QString &path : opened) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
        const Result<QImage> read = PictureIO::readFile(path);
        ASSERT_TRUE(read.ok());
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), viewer().image()));
    }
}

TEST_F(OutputControllerTest, NoPictureInTheViewerNoHandOff)
{
    launch(false);
    ASSERT_TRUE(viewer().image().isNull());
    const QString folder = useTemporaryFolder();
    int opened = 0;
    controller().fileOpener = [&opened](const QString &) {
        return ++opened > 0;
    };
    controller().openInPreview();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty());
}

TEST_F(OutputControllerTest, CloseWithoutSavingHidesTheWindowAndKeepsTheState)
{
    launch();
    const ImageRef picture = controller().image;
    controller().closeNoSave();
    EXPECT_FALSE(ui.window->isVisible());
    EXPECT_EQ(controller().image, picture);
    EXPECT_TRUE(QDir(m_dir.path())
                    .entryList({ QStringLiteral("*.png"), QStringLiteral("*.tif*") }, QDir::Files)
                    .isEmpty());
}

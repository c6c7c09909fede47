/*
 * Loads photos by path and through the open panel, then checks the model's image and save name
 * together with the key of the picture on show. Those three must change together on success and
 * stay together when a file cannot be read or the panel is cancelled. Small photos are written to
 * disk by the fixture; a test launches first and notes the key before each load it compares.
 */
#include "LaunchFixture.h"
#include "ReadingFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Adds real encoded files to the launched application, so loading runs through the actual
// decoders.
class PhotoLoading : public LaunchFixture
{
protected:
    // A small photo in a folder of its own, so that the folder could show up in a name.
    QString photo(const QString &name, const QString &format = QStringLiteral("jpg"))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Pictures/2024"));
        const QString path = m_dir.filePath(QStringLiteral("Pictures/2024/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeAs(quadrants(96, 64, { Qt::red, Qt::green, Qt::blue, Qt::white }), format));
        return path;
    }
};

} // namespace

TEST_F(PhotoLoading, SaveNameIsTheFileNameLessItsLastExtension)
{
    launch();
    struct Case
    {
        QString file;
        QString format;
        const char *saveName;
    };
    // Only the last extension goes: archive.tar.tif keeps "archive.tar". The file called photo has
    // none to lose, and its PNG data must be recognised from the content.
    const Case cases[] = {
        { QStringLiteral("beach.jpg"), QStringLiteral("jpg"), "beach Reflection" },
        { QStringLiteral("archive.tar.tif"), QStringLiteral("tif"), "archive.tar Reflection" },
        { QStringLiteral("photo"), QStringLiteral("png"), "photo Reflection" },
    };
    for (const Case &c : cases) {
        const QString path = photo(c.file, c.format);
        // Taken before the load: the same four colours are used in every case, so the key is what
        // tells a new picture from the one already shown.
        const qint64 before = shownKey();
        controller().imagePathChanged(path);
        EXPECT_EQ(controller().model.saveFilename, QLatin1String(c.saveName));
        ASSERT_TRUE(controller().model.image);
        EXPECT_EQ(controller().model.image->filePath(), path);
        EXPECT_EQ(controller().model.image->size(), QSizeF(96, 64));
        EXPECT_NE(shownKey(), before) << c.saveName;
    }
}

TEST_F(PhotoLoading, FileWithoutAPictureAlertsAndKeepsThePreviousOne)
{
    launch();
    controller().imagePathChanged(photo(QStringLiteral("beach.jpg")));
    const ImageRef previous = controller().model.image;
    const qint64 shown = shownKey();

    QByteArray png
        = encodeAs(quadrants(96, 64, { Qt::red, Qt::green, Qt::blue, Qt::white }), QStringLiteral("png"));
    // The helper first writes a whole JPEG under this name; opening it again for writing empties
    // it, and half a PNG takes its place. The start is intact, so the file is recognised and fails
    // only as its data runs out.
    const QString broken = photo(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png.left(png.size() / 2));
    file.close();

    controller().imagePathChanged(broken);
    // The same object, name and key as before: the failed load must not have replaced any of them
    // along the way.
    EXPECT_EQ(controller().model.image, previous);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("beach Reflection"));
    EXPECT_EQ(shownKey(), shown);
    auto *alert = ui.window->findChild<QMessageBox *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("The picture could not be opened."));
    EXPECT_TRUE(alert->informativeText().contains(QLatin1String("broken.png")))
        << alert->informativeText().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(QLatin1String("ends before its picture does")))
        << alert->informativeText().toStdString();
    alert->buttons().front()->click();
}

TEST_F(PhotoLoading, OpenPanelChoosesOnePhotoAndCancellingChangesNothing)
{
    launch();
    const QString chosen = photo(QStringLiteral("BEACH.JPG"));
    QFileDialog *seen = nullptr;
    // Queued before browse(), which blocks in the modal panel's own event loop; the timer fires
    // inside that loop. Capturing by reference works because browse() returns before these locals
    // end.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->windowTitle(), QStringLiteral("Choose photo"));
        EXPECT_EQ(seen->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(seen->fileMode(), QFileDialog::ExistingFile); // one file, no folders
        EXPECT_TRUE(seen->testOption(QFileDialog::ReadOnly)); // no new folders
        ASSERT_EQ(seen->nameFilters().size(), 1);
        EXPECT_TRUE(seen->nameFilters().front().contains(
            QLatin1String("(*.jpg *.jpeg *.jp2 *.bmp *.png *.tif *.tiff *.psd)")));
        seen->selectFile(chosen);
        // accept() is protected in QFileDialog, so it is reached through the public one of
        // QDialog.
        static_cast<QDialog *>(seen)->accept(); // as the Choose button does
    });
    controller().browse();
    // A failed assertion inside the lambda leaves only the lambda, so this checks that the panel
    // was really seen. The pointer is compared and not followed, as the panel may be gone by now.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("BEACH Reflection"));
    ASSERT_TRUE(controller().model.image);
    EXPECT_EQ(controller().model.image->filePath(), chosen);

    const ImageRef kept = controller().model.image;
    const qint64 shown = shownKey();
    // Cancels the second panel from within its loop; without this browse() would wait for a user.
    QTimer::singleShot(0, [] {
        if (auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            panel->reject();
    });
    controller().browse();
    EXPECT_EQ(controller().model.image, kept);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("BEACH Reflection"));
    EXPECT_EQ(shownKey(), shown);
}

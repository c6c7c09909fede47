/*
 * Writes small real picture files into a temporary folder and loads them into the launched window
 * by path, through the open panel or by pasting, then checks the controller's model, the shown
 * picture and the alerts. The panel runs modally inside browse(), so each test queues a zero-delay
 * timer before calling it, and that timer inspects and closes the panel from within. State left by
 * one load is the baseline for the next check, so the order of steps within a test matters.
 */
#include "LaunchFixture.h"
#include "ReadingFixtures.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class PhotoLoading : public LaunchFixture
{
protected:
    // A small photo in a folder of its own, so that the folder could show up in a name.
    QString photo(const QString &name, const QString &format = QStringLiteral("jpg"))
    {
        // An existing folder is fine here, so a test may ask for several photos. Asking again for
        // the same name rewrites the file, since WriteOnly truncates.
        QDir(m_dir.path()).mkpath(QStringLiteral("Pictures/2024"));
        const QString path = m_dir.filePath(QStringLiteral("Pictures/2024/") + name);
        QFile file(path);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning QString cannot do.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The 96 by 64 size is what the tests later compare image->size() with. The format, not
        // the name, decides the bytes, so "scan.data" can hold a PNG. The file is flushed and
        // closed when it goes out of scope at the return.
        file.write(encodeAs(quadrants(96, 64, { Qt::red, Qt::green, Qt::blue, Qt::white }), format));
        return path;
    }
};

// The filter of every format Lustrava reads, as the open panel offers it first.
QString everyPictureFilter()
{
    return QStringLiteral(
        "All pictures (*.jpg *.jpeg *.jp2 *.j2k *.j2c *.png *.tif *.tiff *.bmp *.psd *.webp)");
}

// The open panel the next browse() shows, found among the top-level widgets once it is up; the
// check runs on it and then it is closed, choosing the file given (or cancelled without one).
void onOpenPanel(std::function<void(QFileDialog &)> check, const QString &choose = {})
{
    // Must be queued before browse(), whose event loop then runs it. Both arguments are held by
    // value because this function has returned by then. What the callers' checks capture by
    // reference stays alive, as browse() returns within the same scope.
    QTimer::singleShot(0, [check = std::move(check), choose] {
        QFileDialog *panel = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                panel = dialog;
        ASSERT_NE(panel, nullptr);
        check(*panel);
        if (choose.isEmpty()) {
            panel->reject();
            return;
        }
        panel->selectFile(choose);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog *>(panel)->accept(); // as the Choose button does
    });
}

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
    // Only the last suffix goes: "archive.tar.tif" keeps "archive.tar". "photo" has no suffix to
    // lose, and its PNG data has to be recognised without one.
    const Case cases[] = {
        { QStringLiteral("beach.jpg"), QStringLiteral("jpg"), "beach Reflection" },
        { QStringLiteral("archive.tar.tif"), QStringLiteral("tif"), "archive.tar Reflection" },
        { QStringLiteral("photo"), QStringLiteral("png"), "photo Reflection" },
    };
    for (const Case &c : cases) {
        const QString path = photo(c.file, c.format);
        // Taken anew for each case, because every file holds the same four colours at the same
        // size: the key must change with the load, not with the content.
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
    // photo() is used here for its folder and path; the valid file it writes is replaced below by
    // the first half of a PNG.
    const QString broken = photo(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png.left(png.size() / 2));
    // Closed before loading, so that the half picture is on disk and not still in the file
    // object's buffer.
    file.close();

    controller().imagePathChanged(broken);
    EXPECT_EQ(controller().model.image, previous);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("beach Reflection"));
    EXPECT_EQ(shownKey(), shown);
    // The load has already returned while the alert is still up, so the alert does not block and
    // can be looked up as a child of the window.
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
    // Looks for the active modal widget, unlike onOpenPanel(), so it also proves that the panel is
    // modal.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->windowTitle(), QStringLiteral("Choose photo"));
        EXPECT_EQ(seen->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(seen->fileMode(), QFileDialog::ExistingFile); // one file, no folders
        EXPECT_TRUE(seen->testOption(QFileDialog::ReadOnly)); // no new folders
        EXPECT_EQ(seen->nameFilters().front(), everyPictureFilter());
        seen->selectFile(chosen);
        static_cast<QDialog *>(seen)->accept(); // as the Choose button does
    });
    controller().browse();
    // Shows that the timer ran and found the panel. The pointer is only compared with null here,
    // as the panel need not outlive browse().
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("BEACH Reflection"));
    ASSERT_TRUE(controller().model.image);
    EXPECT_EQ(controller().model.image->filePath(), chosen);

    // The second round cancels: picture, save name and shown key must all stay as the first round
    // left them.
    const ImageRef kept = controller().model.image;
    const qint64 shown = shownKey();
    QTimer::singleShot(0, [] {
        if (auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            panel->reject();
    });
    controller().browse();
    EXPECT_EQ(controller().model.image, kept);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("BEACH Reflection"));
    EXPECT_EQ(shownKey(), shown);
}

TEST_F(PhotoLoading, OpenPanelOffersEveryFormatWeReadAndAllFiles)
{
    launch();
    QStringList filters;
    QString selected;
    // The lists are copied out while the panel is open; without a file to choose, it is then
    // cancelled.
    onOpenPanel([&](QFileDialog &panel) {
        filters = panel.nameFilters();
        selected = panel.selectedNameFilter();
    });
    controller().browse();
    // Order counts, both for the comparison and for the index 7 used below, which is the WebP
    // entry; back() is "All files".
    const QStringList expected = {
        everyPictureFilter(),
        QStringLiteral("JPEG (*.jpg *.jpeg)"),
        QStringLiteral("JPEG 2000 (*.jp2 *.j2k *.j2c)"),
        QStringLiteral("PNG (*.png)"),
        QStringLiteral("TIFF (*.tif *.tiff)"),
        QStringLiteral("BMP (*.bmp)"),
        QStringLiteral("Photoshop (*.psd)"),
        QStringLiteral("WebP (*.webp)"),
        QStringLiteral("All files (*)"),
    };
    EXPECT_EQ(filters, expected);
    EXPECT_EQ(selected, everyPictureFilter());

    // Under "All files" a picture with another name is read by its content. WebP too is chosen.
    struct Case
    {
        QString name, format;
    };
    for (const Case &c : { Case { QStringLiteral("scan.data"), QStringLiteral("png") },
                           Case { QStringLiteral("holiday.webp"), QStringLiteral("webp") } }) {
        const QString path = photo(c.name, c.format);
        // The check runs before the file is selected, so the name filter is already in place when
        // the path is chosen.
        onOpenPanel(
            [&](QFileDialog &panel) {
                panel.selectNameFilter(c.format == QLatin1String("webp") ? expected[7] : expected.back());
            },
            path);
        controller().browse();
        ASSERT_TRUE(controller().model.image) << c.name.toStdString();
        EXPECT_EQ(controller().model.image->filePath(), path);
        EXPECT_EQ(controller().model.image->size(), QSizeF(96, 64));
        EXPECT_TRUE(takeAlerts().isEmpty());
    }
}

TEST_F(PhotoLoading, OpenPanelStartsInTheFolderOfThePhotoOpenedLast)
{
    launch();
    // Opens the panel, notes its folder and cancels, so that asking does not itself open a
    // picture.
    const auto panelFolder = [this] {
        QString folder;
        onOpenPanel([&](QFileDialog &panel) { folder = panel.directory().absolutePath(); });
        controller().browse();
        return folder;
    };
    // Nothing opened yet: the Pictures folder when there is one, else home; never the working folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(panelFolder(), QFileInfo(pictures).isDir() ? pictures : QDir::homePath());

    // The current picture's folder, however it was opened.
    QDir(m_dir.path()).mkpath(QStringLiteral("Elsewhere"));
    const QString elsewhere = m_dir.filePath(QStringLiteral("Elsewhere/sea.png"));
    // The original stays in Pictures/2024 and only the copy is opened, so the folder expected next
    // can come only from the opened path.
    ASSERT_TRUE(QFile::copy(photo(QStringLiteral("sea.png"), QStringLiteral("png")), elsewhere));
    controller().openFiles({ elsewhere });
    EXPECT_EQ(panelFolder(), m_dir.filePath(QStringLiteral("Elsewhere")));
    const QString chosen = photo(QStringLiteral("beach.jpg"));
    onOpenPanel([](QFileDialog &) {}, chosen);
    controller().browse();
    // Fatal, because the folder checks that follow mean nothing unless this photo was really
    // opened.
    ASSERT_EQ(controller().model.image->filePath(), chosen);
    EXPECT_EQ(panelFolder(), m_dir.filePath(QStringLiteral("Pictures/2024")));

    // A pasted picture or a restart keeps the last folder used.
    auto *data = new QMimeData;
    data->setImageData(QImage(5, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    ui.window->ui.actionPaste->trigger();
    // Makes sure the paste went through; otherwise an unchanged folder would prove nothing.
    ASSERT_EQ(controller().model.saveFilename, QStringLiteral("Pasted"));
    EXPECT_EQ(panelFolder(), m_dir.filePath(QStringLiteral("Pictures/2024")));
    launch();
    EXPECT_EQ(panelFolder(), m_dir.filePath(QStringLiteral("Pictures/2024")));

    // A folder that went away gives way to the one used before it.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("Pictures"))).removeRecursively());
    // Elsewhere was used before the relaunch above, so the earlier folder has to survive a restart
    // too, not just the latest one.
    EXPECT_EQ(panelFolder(), m_dir.filePath(QStringLiteral("Elsewhere")));
}

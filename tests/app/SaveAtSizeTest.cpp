// Saving at a size through the window: the size typed into the save options, Save pressed, the file
// read back; the clipboard and a drag keep the full size.

#include "LaunchFixture.h"

#include "Pictures.h"

#include "adapters/saveoptions/SaveOptionsAccessory.h"
#include "platform/LanczosReduce.h"
#include "platform/PictureIO.h"
#include "platform/PictureRows.h"
#include "platform/PictureWriter.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Drives the real save panel with synthetic keys and clicks, then reads each written file back and
// compares its size or pixels with a composite rendered straight from the controller's model. A
// save runs in a fixed order: open the panel, type a size, type a file name, press Save. Only then
// can the file be read. The panel starts at the size used last, so consecutive saves in one test
// depend on each other.
class SaveAtSizeTest : public LaunchFixture
{
protected:
    // Looked up afresh on each call, so a null result means the dialog has been destroyed; the
    // tests use that to tell that a save closed it. accessory() dereferences the result and needs
    // an open panel.
    QFileDialog *panel() { return ui.window->findChild<QFileDialog *>(); }
    SaveOptionsAccessory *accessory() { return panel()->findChild<SaveOptionsAccessory *>(); }

    // Key focus takes effect only in an active window, so the panel is activated and waited for
    // before anything is typed. The folder is set on every opening, which is why the tests can
    // type bare file names.
    void openPanel()
    {
        controller().save();
        ASSERT_TRUE(panel());
        QApplication::setActiveWindow(panel());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
        panel()->setDirectory(m_dir.path());
    }
    // Replaces a field's text with what the user types.
    static void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    void typeSize(const QString &percent)
    {
        QSpinBox *box = accessory()->sizeBox();
        ASSERT_TRUE(box->isVisible());
        typeInto(box, percent);
        // Leaving the box ends the edit, so the typed number is committed before the size label or
        // the save relies on it.
        QTest::keyClick(box, Qt::Key_Tab);
    }
    void pressSave()
    {
        QPushButton *save = nullptr;
        // The button is found by its role, not its label, so the wording on it does not matter.
        for (QDialogButtonBox *buttons : panel()->findChildren<QDialogButtonBox *>())
            for (QAbstractButton *button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    save = qobject_cast<QPushButton *>(button);
        ASSERT_TRUE(save);
        ASSERT_TRUE(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // Deferred deletions need this explicit push here; without it panel() could still find the
        // closed dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Bitmap fullSizeComposite()
    {
        // Rendered from the model as it stands at the call, so a result taken before another
        // picture is opened does not describe the new one.
        return reflectedImage(getCGImageRef(*controller().model.image), controller().environment());
    }
    Bitmap readFile(const QString &path)
    {
        // A failed read is recorded without stopping the test; the caller goes on with a bitmap
        // made from a null image.
        const Result<QImage> read = PictureIO::readFile(path);
        EXPECT_TRUE(read.ok()) << path.toStdString() << ": " << read.reason().toStdString();
        return Bitmap(read.valueOr(QImage()));
    }
};

// Each side times the percentage, rounded to nearest with halves up, at least one pixel.
QSize scaled(QSize full, int percent)
{
    // A side of 333 at 50 percent gives 166.5, plus 0.5 and floored is 167. A side of 3 at 13
    // percent gives 0.39, which floors to 0 after the half is added and is raised to 1.
    return { std::max(1, int(std::floor(full.width() * percent / 100.0 + 0.5))),
             std::max(1, int(std::floor(full.height() * percent / 100.0 + 0.5))) };
}

} // namespace

TEST_F(SaveAtSizeTest, TheSizeTypedInTheSaveOptionsIsTheSizeSavedAndCopyAndDragKeepTheFullSize)
{
    launch();
    const Bitmap composite = fullSizeComposite();
    const QSize full = composite.image().size();

    openPanel();
    EXPECT_EQ(accessory()->sizeBox()->value(), 100) << "full size unless asked";
    EXPECT_EQ(accessory()->sizePixels()->text(),
              QStringLiteral("%1 × %2 pixels").arg(full.width()).arg(full.height()));
    typeSize(QStringLiteral("50"));
    // What the user reads before saving.
    EXPECT_EQ(accessory()->sizePixels()->text(),
              QStringLiteral("%1 × %2 pixels").arg(scaled(full, 50).width()).arg(scaled(full, 50).height()));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("half.png"));
    pressSave();
    ASSERT_FALSE(panel());
    const Bitmap half = readFile(m_dir.filePath(QStringLiteral("half.png")));
    ASSERT_EQ(half.image().size(), scaled(full, 50));
    // The very bytes of the reduction of the full-size composite.
    const std::unique_ptr<PictureRows> rows = rowsOfImage(composite.image());
    // PNG is lossless, so the pixels can be compared exactly; a save using a different reduction
    // would pass the size check above and fail here.
    EXPECT_TRUE(sameBytes(half, Bitmap(renderAllRows(*reducedRows(*rows, scaled(full, 50))))));

    // The next panel starts at the size used last; another format at another size.
    openPanel();
    EXPECT_EQ(accessory()->sizeBox()->value(), 50);
    typeSize(QStringLiteral("13"));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("small.jpg"));
    pressSave();
    ASSERT_FALSE(panel());
    // JPEG is lossy, so only the size is compared.
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("small.jpg"))).image().size(), scaled(full, 13));

    // Back to full size.
    openPanel();
    typeSize(QStringLiteral("100"));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("whole.png"));
    pressSave();
    EXPECT_TRUE(sameBytes(readFile(m_dir.filePath(QStringLiteral("whole.png"))), composite));

    // Copy and drag after a save at a size: the full size.
    openPanel();
    // Leaves 25 as the size used last, so a copy or drag that wrongly followed it would show up
    // below.
    typeSize(QStringLiteral("25"));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("quarter.png"));
    pressSave();
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("quarter.png"))).image().size(), scaled(full, 25));
    // The drag's file goes into a temporary folder of the test's own.
    const QString temporary = m_dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toLocal8Bit());
    controller().putImageOnClipboard();
    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    const Result<QImage> copied = PictureIO::readData(contents->data(QStringLiteral("image/tiff")));
    ASSERT_TRUE(copied.ok()) << copied.reason().toStdString();
    EXPECT_TRUE(sameBytes(Bitmap(copied.value()), composite));
    // No drag operation takes this data over, so the test owns and frees it.
    std::unique_ptr<QMimeData> dragged(controller().output().dragData());
    ASSERT_TRUE(dragged);
    ASSERT_EQ(dragged->urls().size(), 1);
    EXPECT_TRUE(sameBytes(readFile(dragged->urls().front().toLocalFile()), composite));
    qputenv("TMPDIR", savedTemp);
}

// WebP holds 16383 pixels a side: a composite 18000 high is refused at full size and saved at half.
TEST_F(SaveAtSizeTest, AFormatsLimitBindsTheSizeSaved)
{
    launch();
    const QString tall = m_dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(PictureWriter::writeFile(randomBitmap(50, 9000, 4, true).image(), tall, "png", {}));
    ASSERT_TRUE(controller().openFile(tall));
    const QSize full = fullSizeComposite().image().size();
    // Both bounds must hold or the test proves nothing: 18000 is over the limit, and half of it,
    // 9000, is within.
    ASSERT_GT(full.height(), 16383);
    ASSERT_LE(scaled(full, 50).height(), 16383);

    openPanel();
    typeSize(QStringLiteral("100"));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("full.webp"));
    pressSave();
    // Taken now so that the emptiness check after the second save sees only that save's alerts.
    const QList<Shown> alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().informative.contains(QStringLiteral("WebP holds at most 16383 × 16383")))
        << alerts.front().informative.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("full.webp"))));

    openPanel();
    // Only the percentage and the name differ from the refused save, so success shows that the
    // limit is applied to the reduced size.
    typeSize(QStringLiteral("50"));
    typeInto(panel()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("half.webp"));
    pressSave();
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("half.webp"))).image().size(), scaled(full, 50));
}

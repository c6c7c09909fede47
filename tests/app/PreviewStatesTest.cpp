// What the viewer shows through the real window: the launch preview made for the viewer as it is shown,
// and no preview, with the reason in the viewer, while the settings give no composite.
#include "SettingFieldsFixture.h"

#include "Pictures.h"

#include "app/ApplicationMain.h"
#include "app/DragOutHandle.h"

#include <QClipboard>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class LaunchPreview : public LaunchFixture
{
protected:
    // Start-up as the application runs it: the window laid out and shown after the picture arrives.
    void launchWith(const QStringList &files)
    {
        close();
        ui = loadMainInterface(settingsPath());
        launchWindow(ui, files);
        QApplication::processEvents();
    }
};

class NoStalePreview : public SettingFieldsFixture
{
protected:
    QImage shot() { return viewer().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pixels that are neither grey nor the viewer's colour: the composite's, never the reason's text.
    static int colouredPixels(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                    ++count;
            }
        return count;
    }

    static int pixelsOtherThan(const QImage &image, QRgb colour)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) != colour;
        return count;
    }

    static QStringList clipboardFormats()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }

    QList<QObject *> offered()
    {
        Ui::MainWindow &w = ui.window->ui;
        return { w.actionSave, w.actionSaveAndEdit, w.actionCopy, w.actionOpenInPreview, w.dragOutHandle };
    }
};

} // namespace

TEST_F(LaunchPreview, TheFirstPreviewIsMadeForTheShownViewerAsALaterLoadMakesIt)
{
    const QString file = m_dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(randomBitmap(2400, 1500, 5, true).image().save(file));
    for (const QStringList &files : { QStringList(), QStringList { file } }) {
        SCOPED_TRACE(files.isEmpty() ? "built-in picture" : "file argument");
        launchWith(files);
        const QSize first = controller().model.scaledImage->size().toSize();
        const double firstZoom = viewer().zoomFactor();
        // A preview is fitted into the viewer's device pixels: one side fills them.
        const QSizeF device = previewRect(&viewer()).size();
        EXPECT_TRUE(std::abs(first.width() - device.width()) <= 1 || std::abs(first.height() - device.height()) <= 1)
            << first.width() << "x" << first.height() << " for " << device.width() << "x" << device.height();
        // Drawn pixel for pixel, never blown up.
        EXPECT_LE(firstZoom, 1.0);
        controller().loadImage();
        EXPECT_EQ(controller().model.scaledImage->size().toSize(), first);
    }
}

TEST_F(NoStalePreview, NoCompositeShowsNoneSaysWhyAndOffersNothingUntilTheSettingsGiveOne)
{
    launch();
    QApplication::processEvents();
    const QRgb viewerColour = qRgb(0, 0, 0);
    ASSERT_EQ(viewer().backgroundColor().toQColor().rgb(), viewerColour);
    ASSERT_GT(colouredPixels(shot()), 1000) << "the built-in picture's composite is shown";
    QStringList tips;
    for (QObject *item : offered())
        tips << item->property("toolTip").toString();

    type(QStringLiteral("perspectiveHeight"), QStringLiteral("0"));
    QApplication::processEvents();
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_FALSE(QApplication::activeModalWidget());
    const QImage empty = shot();
    EXPECT_EQ(colouredPixels(empty), 0) << "no earlier composite";
    // The reason is written in the middle of the viewer, the viewer's colour around it.
    const QRect middle(empty.width() / 4, empty.height() / 3, empty.width() / 2, empty.height() / 3);
    EXPECT_GT(pixelsOtherThan(empty.copy(middle), viewerColour), 50);
    EXPECT_EQ(pixelsOtherThan(empty.copy(0, 0, empty.width(), empty.height() / 6), viewerColour), 0);
    EXPECT_TRUE(viewer().noImageReason().contains(QStringLiteral("Height")));
    for (QObject *item : offered()) {
        EXPECT_FALSE(item->property("enabled").toBool()) << item->objectName().toStdString();
        EXPECT_TRUE(item->property("toolTip").toString().contains(QStringLiteral("no picture")))
            << item->objectName().toStdString();
    }
    // A shortcut of a disabled action does nothing either.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(ui.window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(clipboardFormats(), QStringList());

    type(QStringLiteral("perspectiveHeight"), QStringLiteral("60"));
    QApplication::processEvents();
    EXPECT_GT(colouredPixels(shot()), 1000);
    EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(controller().environment())));
    EXPECT_TRUE(viewer().noImageReason().isEmpty());
    for (int i = 0; i < offered().size(); ++i) {
        EXPECT_TRUE(offered()[i]->property("enabled").toBool()) << offered()[i]->objectName().toStdString();
        EXPECT_EQ(offered()[i]->property("toolTip").toString(), tips[i]);
    }
    QTest::keyClick(ui.window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(clipboardFormats(), QStringList());
}

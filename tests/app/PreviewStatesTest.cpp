// What the viewer shows through the real window: the launch preview made for the viewer as it is shown,
// and no preview, with the reason in the viewer, while the settings give no composite.
#include "SettingFieldsFixture.h"

#include "Pictures.h"

#include "app/ApplicationMain.h"
#include "app/DragOutHandle.h"

#include <QClipboard>
#include <QProcess>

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

class PreviewOverCheckerboard : public SettingFieldsFixture
{
protected:
    // The viewer's checkerboard, from what the user sees: squares of 8 pixels at a ratio of 1, the
    // darker grey at the picture's top-left corner.
    static QRgb boardAt(int x, int y)
    {
        return (x / 8 + y / 8) % 2 ? qRgb(0xf2, 0xf2, 0xf2) : qRgb(0xcc, 0xcc, 0xcc);
    }
};

} // namespace

TEST_F(PreviewOverCheckerboard, TransparentPartsShowTheBoardInsideThePictureAndTheViewerColourAround)
{
    launch();
    // Room beside the preview whatever the side panel's width, so that the viewer colour shows around it.
    ui.window->resize(1400, 760);
    QApplication::processEvents();
    // A gap and a spread: transparent rows between the picture and its reflection, transparent
    // columns beside the picture.
    type(QStringLiteral("offset"), QStringLiteral("20"));
    type(QStringLiteral("perspectiveWidth"), QStringLiteral("30"));
    QApplication::processEvents();
    ASSERT_EQ(viewer().devicePixelRatioF(), 1.0);
    const QImage composite = viewer().image().image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(viewer().zoomFactor() > 0.99 && viewer().zoomFactor() <= 1.0, true) << viewer().zoomFactor();
    const QImage shot = viewer().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint corner = viewer().mapFromImage(QPointF(0, 0)).toPoint();
    const QRect picture(corner, composite.size());
    const QRgb viewerColour = viewer().backgroundColor().toQColor().rgb();
    int transparent = 0, onBoard = 0, around = 0, aroundInViewerColour = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint at(x, y);
            if (!picture.contains(at)) {
                ++around;
                aroundInViewerColour += shot.pixel(at) == viewerColour;
                continue;
            }
            const QPoint p = at - corner;
            if (qAlpha(composite.pixel(p)) != 0)
                continue;
            ++transparent;
            onBoard += shot.pixel(at) == boardAt(p.x(), p.y());
        }
    EXPECT_GT(transparent, 1000);
    EXPECT_EQ(onBoard, transparent);
    EXPECT_GT(around, 0);
    EXPECT_EQ(aroundInViewerColour, around);

    // With the background colour applied the composite is opaque: no board shows.
    controller().applyBackgroundColorButton->setFocus();
    QTest::keyClick(controller().applyBackgroundColorButton, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(controller().applyBackgroundColorButton->isChecked());
    const QImage filled = viewer().image().image().convertToFormat(QImage::Format_ARGB32);
    const QImage after = viewer().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint filledCorner = viewer().mapFromImage(QPointF(0, 0)).toPoint();
    int differing = 0;
    for (int y = 0; y < filled.height(); ++y)
        for (int x = 0; x < filled.width(); ++x) {
            ASSERT_EQ(qAlpha(filled.pixel(x, y)), 255);
            differing += after.pixel(filledCorner + QPoint(x, y)) != (filled.pixel(x, y) | 0xff000000u);
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(LaunchPreview, TheFirstPreviewIsMadeForTheShownViewerAsALaterLoadMakesIt)
{
    const QString file = m_dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(randomBitmap(2400, 1500, 5, true).image().save(file));
    for (const QStringList &files : { QStringList(), QStringList { file } }) {
        SCOPED_TRACE(files.isEmpty() ? "built-in picture" : "file argument");
        launchWith(files);
        // Run again at a ratio of 2 by LaunchPreviewAtRatio2.
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        EXPECT_EQ(viewer().devicePixelRatioF(), scale.isEmpty() ? 1.0 : scale.toDouble());
        const QSize first = controller().model.scaledImage->size().toSize();
        const double firstZoom = viewer().zoomFactor();
        // A preview is fitted into the viewer's device pixels: one side fills them.
        const QSizeF device = previewRect(&viewer()).size();
        EXPECT_TRUE(std::abs(first.width() - device.width()) <= 1
                    || std::abs(first.height() - device.height()) <= 1)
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

TEST(LaunchPreviewAtRatio2, TheFirstPreviewHasTheScreensPixels)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        GTEST_SKIP() << "this process is the run at ratio 2";
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=LaunchPreview.*" });
    ASSERT_TRUE(inner.waitForFinished(60000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

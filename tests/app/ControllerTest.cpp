/*
 * Drives the controller through its real window and checks the preview that results. A source
 * picture is first copied to scaledImage, fitted to the viewer's visible area; the slider values
 * then turn that copy into the picture with reflection that the viewer shows, zoomed to fit.
 * Comparing shownKey() before and after an action tells a rebuilt preview from one that was merely
 * zoomed. Tests that need an empty viewer or their own picture start with launch(false).
 */
#include "LaunchFixture.h"

#include "Pictures.h"

#include "adapters/audio/Sound.h"
#include "app/SettingValues.h"
#include "render/ImageConversions.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class ControllerTest : public LaunchFixture
{
protected:
    // Gives the viewer exactly this visible size.
    void setVisibleSize(QSize size)
    {
        // What the widget needs beyond its visible area is measured first and added back: with 2
        // pixels extra each way, a visible 600 by 400 takes a widget of 602 by 402.
        const QSize extra = viewer().size() - viewer().visibleRect().size().toSize();
        viewer().setFixedSize(size + extra);
        // Applies the new fixed size now instead of at the next pass of the event loop, so the
        // check below already sees it.
        ui.window->layout()->activate();
        ASSERT_EQ(viewer().visibleRect().size(), QSizeF(size));
    }
};

} // namespace

TEST_F(ControllerTest, LaunchShowsTheBuiltInPictureWithItsReflection)
{
    launch();
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("Stripes"));
    ASSERT_TRUE(controller().model.image);
    EXPECT_EQ(controller().model.image->size(), QSizeF(800, 600));
    ASSERT_FALSE(viewer().image().isNull());
    // Picture and reflection at the default height: twice as tall as the preview-size copy.
    EXPECT_EQ(viewer().image().height(), 2 * getCGImageRef(*controller().model.scaledImage).height());
    ASSERT_TRUE(controller().completionSound());
    EXPECT_TRUE(controller().completionSound()->isValid());
}

TEST_F(ControllerTest, PreviewCopyIsFittedIntoTheViewerAndNeverEnlarged)
{
    struct Case
    {
        QSize picture;
        QSize visible;
        QSizeF scaled;
    };
    // The smaller ratio wins and is capped at 1. For 1000 by 800 in 600 by 400 the ratios are 0.6
    // and 0.5, giving 500 by 400; 200 by 100 could grow threefold but stays; for 1200 by 300 the
    // width decides with 0.5, giving 600 by 150.
    const Case cases[] = {
        { { 1000, 800 }, { 600, 400 }, { 500, 400 } },
        { { 200, 100 }, { 600, 400 }, { 200, 100 } },
        { { 1200, 300 }, { 600, 400 }, { 600, 150 } },
    };
    launch(false);
    for (const Case &c : cases) {
        setVisibleSize(c.visible);
        controller().model.image
            = Image::initWithBitmap(randomBitmap(c.picture.width(), c.picture.height(), 5));
        controller().loadImage();
        ASSERT_TRUE(controller().model.scaledImage);
        EXPECT_EQ(controller().model.scaledImage->size(), c.scaled) << c.picture.width();
    }
}

TEST_F(ControllerTest, SliderStepStoresItsValueThenRebuilds)
{
    launch();
    QSlider *height = ui.window->ui.perspectiveHeightSlider;
    const Bitmap before = viewer().image();
    // No events are processed before the checks, so storing, the text field and the rebuild must
    // all be done when setValue() returns.
    height->setValue(sliderPosition(50));
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("perspectiveHeight")), 50.0f);
    EXPECT_EQ(ui.window->ui.perspectiveHeightTextField->text(), QStringLiteral("50.000000"));
    // The rebuild used the new height: the preview became wider for its height.
    const Bitmap after = viewer().image();
    // Compares shapes rather than widths, because a lower reflection shows in the ratio whatever
    // size the preview has.
    EXPECT_GT(double(after.width()) / after.height(), double(before.width()) / before.height());
    // Every rebuilt preview ends zoomed to fit.
    const QSizeF visible = viewer().visibleRect().size();
    // The tighter direction sets the zoom, so the whole picture stays in view.
    EXPECT_DOUBLE_EQ(viewer().zoomFactor(),
                     std::min(visible.width() / after.width(), visible.height() / after.height()));
}

TEST_F(ControllerTest, EveryControlRebuildsThePreview)
{
    launch();
    // Tells whether a change replaced the shown picture by the time it returns; a rebuild put off
    // to the event loop would count as none.
    auto rebuiltBy = [this](auto change) {
        const qint64 before = shownKey();
        change();
        return shownKey() != before;
    };
    EXPECT_TRUE(rebuiltBy([this] { ui.window->ui.imagePerspectiveSlider->setValue(sliderPosition(30)); }));
    EXPECT_TRUE(rebuiltBy([this] { controller().applyBackgroundColorButton->toggle(); }));
    EXPECT_TRUE(rebuiltBy([this] {
        // setText() does not emit editingFinished, so the signal that Return or leaving the field
        // would send is emitted by hand.
        ui.window->ui.gradientTextField->setText(QStringLiteral("12.25"));
        emit ui.window->ui.gradientTextField->editingFinished();
    }));
    // 12.25 has an exact binary form, so the float can be compared for equality.
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("gradient")), 12.25f);
    EXPECT_EQ(ui.window->ui.gradientSlider->value(), sliderPosition(12.25f));
    EXPECT_EQ(ui.window->ui.gradientTextField->text(), QStringLiteral("12.250000"));
    // Text that is no number goes back to the value.
    EXPECT_FALSE(rebuiltBy([this] {
        ui.window->ui.gradientTextField->setText(QStringLiteral("lots"));
        emit ui.window->ui.gradientTextField->editingFinished();
    }));
    EXPECT_EQ(ui.window->ui.gradientTextField->text(), QStringLiteral("12.250000"));
}

TEST_F(ControllerTest, SliderChangedBeforeAnyPictureChangesNothing)
{
    launch(false);
    // Called directly as well, because both ways into the rebuild have to cope with a model that
    // holds no picture.
    controller().sliderChanged();
    ui.window->ui.perspectiveHeightSlider->setValue(sliderPosition(60));
    EXPECT_TRUE(viewer().image().isNull());
    EXPECT_FALSE(controller().model.scaledImage);
}

TEST_F(ControllerTest, ResizingOnlyZooms)
{
    launch();
    // Rebuilds once for the current size, so that the key and zoom noted next belong to a settled
    // preview.
    controller().sliderChanged();
    const qint64 shown = shownKey();
    const double zoom = viewer().zoomFactor();
    ui.window->resize(ui.window->width() - 300, ui.window->height() - 200);
    // Lets the resize and layout events reach the viewer before its zoom is read.
    QApplication::processEvents();
    EXPECT_EQ(shownKey(), shown);
    EXPECT_LT(viewer().zoomFactor(), zoom);
}

TEST_F(ControllerTest, EnteringFullScreenRebuilds)
{
    launch();
    qint64 shown = shownKey();
    // The handler is called without any change of size, so it must rebuild unconditionally.
    controller().windowDidEnterFullScreen();
    EXPECT_NE(shownKey(), shown);

    // The View menu's item: the window reports it once it has its full-screen size.
    shown = shownKey();
    // The spy has to exist before the action is triggered. Since wait() counts only signals that
    // arrive while it waits, the window must report from the event loop and not from within
    // trigger().
    QSignalSpy entered(ui.window.get(), &MainWindow::didEnterFullScreen);
    ui.window->ui.actionFullScreen->trigger();
    ASSERT_TRUE(entered.wait(3000));
    EXPECT_TRUE(ui.window->isFullScreen());
    EXPECT_TRUE(ui.window->ui.actionFullScreen->isChecked());
    EXPECT_NE(shownKey(), shown);
}

TEST_F(ControllerTest, ResizeFudgeKeepsTheWindowFrame)
{
    launch();
    const QRect frame = ui.window->geometry();
    // A zoom that does not fit, so the fit found afterwards must be the work of resizeFudge().
    viewer().setZoomFactor(3);
    controller().resizeFudge();
    EXPECT_EQ(ui.window->geometry(), frame);
    const QSizeF visible = viewer().visibleRect().size();
    const Bitmap shown = viewer().image();
    EXPECT_DOUBLE_EQ(viewer().zoomFactor(),
                     std::min(visible.width() / shown.width(), visible.height() / shown.height()));
}

TEST_F(ControllerTest, AScreenOfAnotherPixelRatioMakesThePreviewCopyAgain)
{
    launch();
    const ImageRef copy = controller().model.scaledImage;
    const qint64 shown = shownKey();
    // What the window reports when it moved to such a screen.
    emit ui.window->devicePixelRatioChanged();
    ASSERT_TRUE(controller().model.scaledImage);
    // The signal is emitted by hand and the real ratio stays the same, so the copy must be made
    // again without comparing ratios.
    EXPECT_NE(controller().model.scaledImage, copy);
    EXPECT_NE(shownKey(), shown);
}

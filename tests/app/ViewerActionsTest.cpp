/*
 * Checks the controller's answers to the viewer's commands: the text of the background colour, the
 * zoom steps and the choice of tool. Tests call the controller's methods directly, passing a
 * temporary action whose tag property is the index, then read the result back from the viewer or
 * the controller. A launch has to come first in each test, because the helpers work on the
 * launched controller.
 */
#include "LaunchFixture.h"

#include "app/SegmentedControl.h"

#include <QAction>
#include <QLineEdit>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class ViewerControlsTest : public LaunchFixture
{
protected:
    QString colourString(const Color &color)
    {
        controller().model.resultViewBackgroundColor = color;
        return controller().backgroundColorString();
    }

    // A menu item as the interface file makes them: the index is its tag.
    void sendTag(void (VorlaneDesktopController::*action)(QObject *), int tag)
    {
        QAction item;
        item.setProperty("tag", tag);
        (controller().*action)(&item);
    }
};

} // namespace

TEST_F(ViewerControlsTest, BackgroundColorString)
{
    launch(false);
    struct Case
    {
        Color color;
        const char *text;
    };
    // Channels are clamped, then cut down rather than rounded: 0.5 × 255 = 127.5 gives 7F and
    // 0.999 × 255 = 254.7 gives FE. Alpha has no part in the text, so the clear colour reads like
    // black.
    const Case cases[] = {
        { Color::black(), "#000000" },          { { 1, 1, 1, 1 }, "#FFFFFF" },
        { { 0.5, 0.5, 0.5, 1 }, "#7F7F7F" },    { { 10.0 / 255, 0, 0, 1 }, "#0A0000" },
        { { 1.5, -0.2, 0.999, 1 }, "#FF00FE" }, // out of range still gives two digits
        { Color::clear(), "#000000" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(colourString(c.color), QLatin1String(c.text)) << c.text;
}

TEST_F(ViewerControlsTest, StartUpShowsTheColourAndClearingRebuilds)
{
    launch();
    EXPECT_EQ(controller().resultViewBackgroundColorTextField->text(), QStringLiteral("#000000"));
    EXPECT_EQ(viewer().backgroundColor(), Color::black());
    // Black and clear share the same text, so the field is emptied first; finding #000000 there
    // later proves that clearing wrote it.
    controller().resultViewBackgroundColorTextField->setText(QString());
    const qint64 before = shownKey();
    controller().clearBackgroundColor();
    EXPECT_EQ(viewer().backgroundColor(), Color::clear());
    EXPECT_EQ(controller().resultViewBackgroundColorTextField->text(), QStringLiteral("#000000"));
    EXPECT_NE(shownKey(), before);
}

TEST_F(ViewerControlsTest, ZoomSteps)
{
    launch();
    viewer().setZoomFactor(0.5);
    for (int i = 0; i < 10; ++i)
        sendTag(&VorlaneDesktopController::doZoom, 1);
    for (int i = 0; i < 10; ++i)
        sendTag(&VorlaneDesktopController::doZoom, 0);
    // Ten steps one way and ten back do not cancel exactly: 1.0000034 over ten pairs is about
    // 1.00000034 a pair, so the two step factors are not quite reciprocal.
    EXPECT_NEAR(viewer().zoomFactor() / 0.5, 1.0000034, 1e-7);

    sendTag(&VorlaneDesktopController::doZoom, 2);
    EXPECT_DOUBLE_EQ(viewer().zoomFactor(), 1);
    sendTag(&VorlaneDesktopController::doZoom, 3);
    const QSizeF visible = viewer().visibleRect().size();
    const double fit
        = std::min(visible.width() / viewer().image().width(), visible.height() / viewer().image().height());
    EXPECT_DOUBLE_EQ(viewer().zoomFactor(), fit);
    for (int tag : { -1, 4, 99 }) {
        sendTag(&VorlaneDesktopController::doZoom, tag);
        EXPECT_DOUBLE_EQ(viewer().zoomFactor(), fit) << tag;
    }
}

TEST_F(ViewerControlsTest, ToolModesFromTagsAndSegments)
{
    launch(false);
    const ToolMode modes[]
        = { ToolMode::Move, ToolMode::Select, ToolMode::Crop, ToolMode::Rotate, ToolMode::Annotate };
    // Counting down ends on Move, the mode that the out-of-range tags 5 and -1 must then leave in
    // place.
    for (int tag = 4; tag >= 0; --tag) {
        sendTag(&VorlaneDesktopController::switchToolMode, tag);
        EXPECT_EQ(viewer().currentToolMode(), modes[tag]);
    }
    sendTag(&VorlaneDesktopController::switchToolMode, 5);
    sendTag(&VorlaneDesktopController::switchToolMode, -1);
    EXPECT_EQ(viewer().currentToolMode(), ToolMode::Move);

    // The window's tool control: its selected segment is the index; none selected does nothing.
    SegmentedControl &control = *ui.window->ui.toolModeControl;
    control.setSelectedSegment(2);
    controller().switchToolMode(&control);
    EXPECT_EQ(viewer().currentToolMode(), ToolMode::Crop);
    control.setSelectedSegment(-1);
    controller().switchToolMode(&control);
    EXPECT_EQ(viewer().currentToolMode(), ToolMode::Crop);
}

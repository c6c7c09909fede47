// The first window on a 1920 x 1080 screen at scale factors 1 and 2, in the Fusion style: it fits the
// screen, every field and button has room for its text (at the window's smallest size too), and the
// preview has the screen's pixels; on a laptop's screen the side panel shows whole. The scale factor
// and the screens are fixed when the application starts, so each case runs this binary again with its
// own environment.
#include "LaunchFixture.h"
#include "ScreenCase.h"

#include "app/PreviewRefresh.h"
#include "app/SegmentedControl.h"
#include "render/ImageConversions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWindow>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Marks the inner runs. Unset or empty in a plain run of the binary, so both Case tests skip
// there; the outer tests set it to the scale ("1" or "2"), which the inner test reads back as the
// ratio to expect, or to "screens" for the case with two screens.
const char *const innerFlag = "LUSTRAVA_SCREEN_LAYOUT_CASE";

// What a line edit needs to show the text whole, by the style's own measure.
int widthFor(const QLineEdit *field, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    // The text's own size is only the contents; the style then adds its frame, so the result can
    // be compared with the whole width of the field.
    const QSize contents(field->fontMetrics().horizontalAdvance(text) + 4, field->fontMetrics().height());
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width();
}

// The ASSERT inside leaves only this helper, not the test that calls it; that is also why the
// helper must return void.
void expectEverythingReadable(MainWindow &window, const char *when)
{
    // A resize just before the call is laid out while events are handled; without this the widths
    // read below could be those of the former size.
    QApplication::processEvents();
    // Each text is tried in each field, so a field needs room for 255.000000 even if its own range
    // ends lower.
    const char *const widest[] = { "200.000000", "-20.000000", "100.000000", "255.000000" };
    for (QLineEdit *field : window.findChildren<QLineEdit *>()) {
        if (!field->objectName().endsWith("TextField"))
            continue;
        // The colour field holds a hex colour instead of a number, so for it the four rounds
        // measure the same text.
        const bool colour = field == window.ui.resultViewBackgroundColorTextField;
        for (const char *text : widest) {
            const QString shown = colour ? QStringLiteral("#FFFFFF") : QString::fromLatin1(text);
            EXPECT_GE(field->width(), widthFor(field, shown))
                << when << ": " << field->objectName().toStdString() << " cuts " << shown.toStdString();
        }
    }
    // The side panel is as wide as its controls: none runs past the visible part of its scroller, whose
    // edge is the window's.
    const auto *scroller = window.findChild<QScrollArea *>(QStringLiteral("sidePanelScroller"));
    ASSERT_TRUE(scroller);
    const int visibleRight = scroller->viewport()->rect().right();
    for (QWidget *control : window.ui.sidePanel->findChildren<QWidget *>()) {
        // Visibility is asked relative to the window, so controls hidden on purpose are left out:
        // a hidden widget need not have been given a place by the layout.
        if (!control->isVisibleTo(&window))
            continue;
        // Both edges are the last column inside: a control 100 wide at x 0 ends at 99, and
        // rect().right() counts the same way. mapTo needs the viewport to be an ancestor of the
        // control, so the side panel has to stay inside this scroller.
        const int right = control->mapTo(scroller->viewport(), QPoint(control->width() - 1, 0)).x();
        EXPECT_LE(right, visibleRight) << when << ": " << control->metaObject()->className() << " "
                                       << control->objectName().toStdString() << " is cut off";
    }
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty())
            continue;
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << when << ": " << button->text().toStdString() << " is clipped";
    }
}

} // namespace

TEST(ScreenLayout, TheFirstWindowFitsAndShowsItsControlsWholeAtScale1And2)
{
    QTemporaryDir dir;
    const QString platform = offscreenWithScreens(
        dir, R"({ "screens": [ { "name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,
                  "logicalDpi": 96, "logicalBaseDpi": 96 } ] })");
    for (const char *scale : { "1", "2" })
        expectInnerCasePasses(
            "ScreenLayoutCase.*",
            { { "QT_QPA_PLATFORM", platform }, { "QT_SCALE_FACTOR", scale }, { innerFlag, scale } },
            std::string("scale ") + scale, 60000);
}

// The inner half, run by the test above with the screen and scale in its environment.
TEST(ScreenLayoutCase, Check)
{
    const QByteArray scale = qgetenv(innerFlag);
    if (scale.isEmpty())
        GTEST_SKIP() << "run by ScreenLayout with its own scale factor";
    // Set before the window is made, so that the widths do not depend on the style of the desktop
    // running the test.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QTemporaryDir dir;
    MainInterface ui = loadMainInterface(dir.filePath("lustrava.conf"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ui.window->fitIntoScreen(available);
    // Shown and laid out before the launch work, so the viewer has its real size when the first
    // preview is made.
    ui.window->show();
    QApplication::processEvents();
    ui.controller->applicationWillFinishLaunching();

    // Proves that the scale factor reached the application; otherwise the run for 2 could pass at
    // ratio 1.
    EXPECT_EQ(ui.window->devicePixelRatioF(), scale.toDouble());
    // Both rectangles are in logical pixels and the frame counts: at scale 2 the 1920 x 1080
    // screen offers at most 960 x 540.
    EXPECT_TRUE(available.contains(ui.window->frameGeometry()))
        << ui.window->frameGeometry().width() << "x" << ui.window->frameGeometry().height();
    expectEverythingReadable(*ui.window, "first window");
    ui.window->resize(ui.window->minimumSize());
    expectEverythingReadable(*ui.window, "smallest window");

    // The preview has one pixel per device pixel: made at the ratio, drawn at zoom 1.
    ImageView &viewer = *ui.controller->resultView;
    // The window has just shrunk to its minimum, so the picture is loaded again and scaled for the
    // viewer's present size.
    ui.controller->loadImage();
    const QSizeF fitted = FitSizeInRect(ui.controller->model.image->size(), previewRect(&viewer));
    // A very narrow picture still gets one pixel: a fitted width of 0.4 rounds to 0 and is
    // expected as 1.
    EXPECT_EQ(getCGImageRef(*ui.controller->model.scaledImage).width(),
              std::max(1, int(std::lround(fitted.width()))));
    // The preview rectangle is the visible one in device pixels: 400 logical pixels across give
    // 800 at scale 2.
    EXPECT_EQ(previewRect(&viewer).width(), viewer.visibleRect().width() * scale.toDouble());
    ui.controller->sliderChanged();
    const Bitmap shown = viewer.image();
    const QSizeF device = previewRect(&viewer).size();
    // Fitted sizes are rounded to the nearest whole pixel: the preview fills the device size exactly
    // along its limiting side and never passes it.
    const double across = std::max(shown.width() - device.width(), shown.height() - device.height());
    // The larger difference belongs to the limiting side. A preview of 800 x 450 in 800 x 600
    // gives 0 and -150, so 0 is judged; one rounded down to 799 gives -1 and still passes.
    EXPECT_GE(across, -1.0) << shown.width() << "x" << shown.height() << " in " << device.width() << "x"
                            << device.height();
    // As the larger of the two is not above 0, neither side passes the device rectangle.
    EXPECT_LE(across, 0.0);
    // Drawn pixel for pixel, not blown up.
    EXPECT_LE(viewer.zoomFactor(), 1.0);
    EXPECT_GT(viewer.zoomFactor(), 0.99);
}

TEST(ScreenLayout, MovingToAScreenOfAnotherRatioMakesThePreviewAgainAtThatRatio)
{
    QTemporaryDir dir;
    expectInnerCasePasses("ScreenChangeCase.*",
                          { { "QT_QPA_PLATFORM", offscreenWithScreens(dir, R"({ "screens": [
        { "name": "plain", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96 },
        { "name": "sharp", "x": 1920, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96,
          "logicalBaseDpi": 96 } ] })") },
                            { "QT_SCREEN_SCALE_FACTORS", "plain=1;sharp=2" },
                            { innerFlag, "screens" } },
                          "two screens", 60000);
}

TEST(ScreenChangeCase, Check)
{
    if (qgetenv(innerFlag) != "screens")
        GTEST_SKIP() << "run by ScreenLayout with two screens";
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    // Checked before the window is made: the rest relies on the second screen being the sharp one
    // and on its factor having been taken.
    ASSERT_EQ(screens[1]->devicePixelRatio(), 2.0);
    QTemporaryDir dir;
    MainInterface ui = loadMainInterface(dir.filePath("lustrava.conf"));
    ui.window->fitIntoScreen(screens[0]->availableGeometry());
    ui.window->show();
    QApplication::processEvents();
    ui.controller->applicationWillFinishLaunching();
    ImageView &viewer = *ui.controller->resultView;
    // Measured while the window is still on the plain screen, as the next check confirms; the
    // width after the move is compared with it.
    const int before = getCGImageRef(*ui.controller->model.scaledImage).width();
    ASSERT_EQ(ui.window->devicePixelRatioF(), 1.0);

    // The native window exists only once the window has been shown. No controller method is called
    // after the move, so a new preview has to come from the change of screen itself.
    ui.window->windowHandle()->setScreen(screens[1]);
    QApplication::processEvents();
    ASSERT_EQ(ui.window->devicePixelRatioF(), 2.0);
    const QSizeF fitted = FitSizeInRect(ui.controller->model.image->size(), previewRect(&viewer));
    const int after = getCGImageRef(*ui.controller->model.scaledImage).width();
    EXPECT_EQ(after, int(std::ceil(fitted.width())));
    // The same picture in the same window has more device pixels at ratio 2, so a preview left
    // from the first screen fails here.
    EXPECT_GT(after, before);
}

// On a laptop's screen and on a common desktop one the side panel shows whole as the window first
// opens: the presets, the sliders, the background and the text box with its Image Text button, none
// scrolled to.
TEST(ScreenLayout, TheWholeSidePanelShowsWithoutScrollingOnSmallScreens)
{
    const struct
    {
        const char *label;
        const char *screens;
    } cases[] = {
        { "1366x768", R"({ "screens": [ { "name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                         "logicalDpi": 96, "logicalBaseDpi": 96 } ] })" },
        { "1600x1000", R"({ "screens": [ { "name": "desk", "x": 0, "y": 0, "width": 1600, "height": 1000,
                          "logicalDpi": 96, "logicalBaseDpi": 96 } ] })" },
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        expectInnerCasePasses("WholeSidePanelCase.*",
                              { { "QT_QPA_PLATFORM", offscreenWithScreens(dir, c.screens) },
                                { "QT_SCALE_FACTOR", "1" },
                                { innerFlag, "whole panel" } },
                              c.label, 60000);
    }
}

TEST(WholeSidePanelCase, Check)
{
    if (qgetenv(innerFlag) != "whole panel")
        GTEST_SKIP() << "run by ScreenLayout with its own screen";
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QTemporaryDir dir;
    MainInterface ui = loadMainInterface(dir.filePath("lustrava.conf"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ui.window->fitIntoScreen(available);
    ui.window->show();
    QApplication::processEvents();
    ui.controller->applicationWillFinishLaunching();
    for (int turn = 0; turn < 10; ++turn)
        QApplication::processEvents();

    const auto *scroller = ui.window->findChild<QScrollArea *>(QStringLiteral("sidePanelScroller"));
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 0);
    const QRect visible = scroller->viewport()->rect();
    const auto named = [&](const char *name) {
        return ui.window->findChild<QWidget *>(QLatin1String(name));
    };
    const std::pair<const char *, const QWidget *> whole[] = {
        { "presets", named("presetGroup") },        { "presets' menu", named("presetMenuButton") },
        { "sliders", named("reflectionGroup") },    { "Reset", ui.window->ui.resetButton },
        { "background", named("backgroundGroup") }, { "text", named("textGroup") },
        { "text box", ui.window->ui.textView },     { "Image Text", ui.window->ui.imageTextButton },
    };
    for (const auto &[label, control] : whole) {
        if (!control) {
            ADD_FAILURE() << label << " is missing";
            continue;
        }
        const QRect shown(control->mapTo(scroller->viewport(), QPoint()), control->size());
        EXPECT_TRUE(control->isVisible()) << label;
        EXPECT_TRUE(visible.contains(shown))
            << label << " at y " << shown.top() << " to " << shown.bottom() << " of the panel's visible "
            << visible.height() << " (" << available.width() << "x" << available.height() << ")";
    }
}

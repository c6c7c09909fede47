/*
 * Drives an ImageView with made-up mouse, key and wheel events and checks its zoom, scroll bars,
 * selection, edited picture and grabbed pixels. The fixture fits a picture of 800 x 600 into a
 * view of 400 x 300, so one view pixel covers two picture pixels; the coordinates in the selection
 * and crop tests rest on that scale. Events go through sendEvent(), which returns after they are
 * handled, so results can be read at once. Scroll bar visibility is the exception and needs
 * processEvents() first.
 */
#include "adapters/viewer/ImageView.h"

#include "Pictures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Each test gets a new view that is already shown and fitted; tests that change the picture in a
// loop set it again themselves.
class ImageViewTest : public ::testing::Test
{
protected:
    // The view needs its size before the fit, which is worked out from it. Both sides have the
    // same ratio, 400/800 and 300/600, so the fitted picture leaves no margin and view point (0,
    // 0) is picture point (0, 0).
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        picture = randomBitmap(800, 600, 11, true);
        view.setImage(picture);
        view.zoomImageToFit();
    }

    // Qt tells the button that caused an event from the buttons held during it. A move has no
    // causing button, and a release names the left one while `buttons` no longer holds it, so
    // callers pass NoButton there.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // Two moves, with a stop halfway, so a tool has to handle a drag in steps and not just one
    // jump from press to release.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
    }

    // Keys go to the view itself, mouse events to its viewport. Sending directly makes the test
    // independent of which window has the focus.
    void key(int k)
    {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    ImageView view;
    Bitmap picture;
};

} // namespace

TEST_F(ImageViewTest, ZoomStepsAndLimits)
{
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 0.5); // 800 x 600 fitted into 400 x 300
    view.zoomImageToActualSize();
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1);
    struct Case
    {
        double set;
        double expected;
    };
    // Values out of range end at the nearest limit. NaN needs care of its own: every comparison
    // with it is false, so a plain clamp would let it through.
    const Case cases[] = { { 2.5, 2.5 },
                           { 1000, ImageView::maximumZoom },
                           { 1e-9, ImageView::minimumZoom },
                           { -1, ImageView::minimumZoom },
                           { std::nan(""), ImageView::minimumZoom } };
    for (const Case &c : cases) {
        view.setZoomFactor(c.set);
        EXPECT_DOUBLE_EQ(view.zoomFactor(), c.expected) << c.set;
    }
    // A small picture is enlarged to fit.
    view.setImage(randomBitmap(100, 50, 12));
    // 400/100 is 4 and 300/50 is 6; the smaller one wins, or the width would not fit.
    view.zoomImageToFit();
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 4);
}

TEST_F(ImageViewTest, VisibleRectIsTheViewWithoutScrollBars)
{
    view.setZoomFactor(4); // scroll bars appear
    // The full 400 x 300 although the bars now cover part of it; the viewport's own size would be
    // smaller.
    EXPECT_EQ(view.visibleRect(), QRectF(0, 0, 400, 300));
}

TEST_F(ImageViewTest, ScrollBarsOnlyWhenNeeded)
{
    QApplication::processEvents();
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    view.setZoomFactor(2);
    QApplication::processEvents();
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    // Fitted again, the bars go although they took room from the view while shown.
    view.zoomImageToFit();
    QApplication::processEvents();
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
}

TEST_F(ImageViewTest, ControlWheelZoomsAboutTheCursor)
{
    view.zoomImageToActualSize();
    const QPointF at(100, 80);
    // The picture point under the cursor before the zoom is what must stay there after it.
    const QPointF under = view.mapToImage(at);
    // An angle of 240 is two notches of 120 on a common wheel, and together they double the zoom
    // from 1 to 2.
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 2);
    const QPointF after = view.mapToImage(at);
    // A pixel of tolerance, since scroll bars hold whole numbers.
    EXPECT_NEAR(after.x(), under.x(), 1);
    EXPECT_NEAR(after.y(), under.y(), 1);
}

TEST_F(ImageViewTest, PictureFittedToItsOwnSizeIsDrawnPixelForPixel)
{
    const Bitmap exact = randomBitmap(400, 300, 13, true);
    view.setImage(exact);
    // 400 and 300 times 1.0004 are 400.16 and 300.12, which round to the picture's own size.
    // Resampling for so little would blur it, and the bytes would differ.
    view.setZoomFactor(1.0004); // less than a pixel away from actual size
    const QImage shown
        = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(sameBytes(Bitmap(shown), exact));
}

TEST_F(ImageViewTest, BackgroundIsTheColourOrACheckerboard)
{
    // With no picture the whole viewport is background.
    view.setImage({});
    auto distinctColours = [this] {
        const QImage shown = view.viewport()->grab().toImage();
        QSet<QRgb> colours;
        // A step of 3 is smaller than a square of the board, so both greys are met without reading
        // every pixel.
        for (int y = 0; y < shown.height(); y += 3)
            for (int x = 0; x < shown.width(); x += 3)
                colours.insert(shown.pixel(x, y));
        return colours;
    };
    view.setBackgroundColor(Color { 0, 0, 1, 1 });
    EXPECT_EQ(distinctColours(), QSet<QRgb> { qRgb(0, 0, 255) });
    view.setBackgroundColor(Color::clear());
    EXPECT_EQ(distinctColours().size(), 2);
}

TEST_F(ImageViewTest, ToolModes)
{
    // At half size, view point (x, y) shows picture pixel (2x, 2y).
    struct Case
    {
        ToolMode mode;
        Qt::KeyboardModifiers modifiers;
        QSize shownAfter; // size of image() after the drag
    };
    const Case cases[] = {
        { ToolMode::Move, {}, { 800, 600 } },
        { ToolMode::Select, {}, { 800, 600 } },
        { ToolMode::Crop, {}, { 800, 600 } }, // nothing is cropped before Return
        { ToolMode::Rotate, Qt::ShiftModifier, { 600, 800 } },
        { ToolMode::Annotate, {}, { 800, 600 } },
    };
    for (const Case &c : cases) {
        // Set anew for each row, because the rotate and annotate tools change the picture.
        view.setImage(picture);
        view.zoomImageToFit();
        view.setCurrentToolMode(c.mode);
        EXPECT_EQ(view.currentToolMode(), c.mode);
        // From the right of the centre to below it: a quarter turn clockwise for the rotate tool.
        drag(QPointF(300, 150), QPointF(200, 250), c.modifiers);
        EXPECT_EQ(view.image().image().size(), c.shownAfter) << int(c.mode);
        const bool banded = c.mode == ToolMode::Select || c.mode == ToolMode::Crop;
        // The drag spans view points (200, 150) to (300, 250), which doubled are 400 to 600 across
        // and 300 to 500 down. It runs leftwards, and the rectangle must still have a positive
        // size.
        EXPECT_EQ(view.selectionRect(), banded ? QRectF(400, 300, 200, 200) : QRectF()) << int(c.mode);
        // Annotating keeps the size, so only the pixels tell that something was drawn.
        EXPECT_EQ(view.image().bits() == picture.bits(),
                  c.mode != ToolMode::Annotate && c.mode != ToolMode::Rotate)
            << int(c.mode);
    }
}

TEST_F(ImageViewTest, MoveToolPans)
{
    // Fitted, the picture leaves nothing to scroll; at actual size it is twice as wide and high as
    // the view.
    view.zoomImageToActualSize();
    const int h = view.horizontalScrollBar()->value(), v = view.verticalScrollBar()->value();
    drag(QPointF(200, 150), QPointF(150, 120));
    // The picture follows the cursor: 50 to the left means the scroll value grows by 50.
    EXPECT_EQ(view.horizontalScrollBar()->value(), h + 50);
    EXPECT_EQ(view.verticalScrollBar()->value(), v + 30);
}

TEST_F(ImageViewTest, EscapeClearsTheSelection)
{
    view.setCurrentToolMode(ToolMode::Select);
    drag(QPointF(10, 10), QPointF(100, 100));
    ASSERT_FALSE(view.selectionRect().isEmpty());
    key(Qt::Key_Escape);
    EXPECT_TRUE(view.selectionRect().isEmpty());
}

TEST_F(ImageViewTest, CropWithReturnOrDoubleClick)
{
    for (const bool doubleClick : { false, true }) {
        view.setImage(picture);
        view.zoomImageToFit();
        view.setCurrentToolMode(ToolMode::Crop);
        drag(QPointF(50, 25), QPointF(150, 125));
        if (doubleClick) {
            // The order in which Qt reports a double click. The first press lands inside the
            // rectangle and must not replace it with an empty one, or there would be nothing left
            // to crop.
            mouse(QEvent::MouseButtonPress, QPointF(100, 75), Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, QPointF(100, 75), Qt::NoButton);
            mouse(QEvent::MouseButtonDblClick, QPointF(100, 75), Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, QPointF(100, 75), Qt::NoButton);
        } else {
            key(Qt::Key_Return);
        }
        const Bitmap cropped = view.image();
        ASSERT_EQ(cropped.image().size(), QSize(200, 200)) << doubleClick;
        // View points (50, 25) to (150, 125) are the picture's 200 x 200 pixels from (100, 50).
        EXPECT_TRUE(sameBytes(cropped, Bitmap(picture.image().copy(100, 50, 200, 200))));
        EXPECT_TRUE(view.selectionRect().isEmpty());
    }
}

TEST_F(ImageViewTest, SetImageDropsTheEditsAndKeepsTheZoom)
{
    view.setCurrentToolMode(ToolMode::Crop);
    drag(QPointF(50, 25), QPointF(150, 125));
    key(Qt::Key_Return);
    view.setZoomFactor(1.5);
    view.setImage(picture);
    // The uncropped picture is back, so no edit of the old one is applied to the new one.
    EXPECT_EQ(view.image().bits(), picture.bits());
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.5);
}

TEST_F(ImageViewTest, WhileARotationIsDraggedTheBoardTurnsWithThePicture)
{
    // A clear picture, half as large as the view when fitted: the board inside, the colour around.
    view.setImage(solidBitmap(400, 300, 0, 0, 0, 0));
    view.setZoomFactor(0.5);
    view.setCurrentToolMode(ToolMode::Rotate);
    const auto shown = [this] {
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Either grey will do: which square lies under a point depends on how far the board has
    // turned.
    const QSet<QRgb> board = { qRgb(0xcc, 0xcc, 0xcc), qRgb(0xf2, 0xf2, 0xf2) };
    const QPoint centre = view.viewport()->rect().center();
    EXPECT_TRUE(board.contains(shown().pixel(centre)));
    // An eighth of a turn, not yet released.
    mouse(QEvent::MouseButtonPress, centre + QPointF(100, 0), Qt::LeftButton);
    // From straight right of the centre to equally far right and below, 45 degrees.
    mouse(QEvent::MouseMove, centre + QPointF(100, 100), Qt::LeftButton);
    // Grabbed with the button still down, as the test is about the drawing during the drag.
    const QImage turning = shown();
    EXPECT_TRUE(board.contains(turning.pixel(centre)));
    // The unturned picture's corner is outside the turned one; the view's corner is the colour.
    const QPoint corner = view.mapFromImage(QPointF(2, 2)).toPoint();
    // The corner lies about 99 left of and 74 above the centre. Along the turned picture's long
    // axis that is some 122 pixels, past its half width of 100.
    EXPECT_EQ(turning.pixel(corner), qRgb(0, 0, 0));
    EXPECT_EQ(turning.pixel(2, 2), qRgb(0, 0, 0));
    mouse(QEvent::MouseButtonRelease, centre + QPointF(100, 100), Qt::NoButton);
}

TEST_F(ImageViewTest, OnlyAPartShownLeavesTheBoardOrTheCanvasColourAroundIt)
{
    const Bitmap exact = randomBitmap(400, 300, 14, true);
    const QImage wanted = exact.image().convertToFormat(QImage::Format_RGB32);
    view.setImage(exact);
    view.setZoomFactor(1.0004); // drawn pixel for pixel
    // Kept to prove that showWhole() brings back exactly this drawing.
    const QImage whole = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The unit square, in fractions like the parts, stands for the whole picture.
    const QPolygonF everything = QPolygonF(QRectF(0, 0, 1, 1));
    struct Case
    {
        const char *name;
        QPolygonF part; // fractions of the picture
        std::optional<Color> fill;
    };
    const Case cases[] = {
        { "left half", QPolygonF(QRectF(0, 0, 0.5, 1)), std::nullopt },
        { "a triangle on blue", QPolygonF({ QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.4, 0.9) }),
          Color { 0, 0, 1, 1 } },
    };
    for (const Case &c : cases) {
        view.showOnlyPart({ c.part, everything, c.fill });
        EXPECT_TRUE(view.showsOnlyPart()) << c.name;
        const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPolygonF inPixels = QTransform::fromScale(400, 300).map(c.part);
        int wrong = 0, inside = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                // Pixels are judged by their centres, hence the half.
                const QPointF centre(x + 0.5, y + 0.5);
                // Pixels the outline passes near may go either way.
                bool near = false;
                // If one of the four diagonal neighbours lies on the other side, the outline runs
                // close by, and its smoothing or rounding could change this pixel.
                for (const QPointF &d : { QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1) })
                    near |= inPixels.containsPoint(centre + d, Qt::OddEvenFill)
                        != inPixels.containsPoint(centre, Qt::OddEvenFill);
                if (near)
                    continue;
                QRgb expected;
                if (inPixels.containsPoint(centre, Qt::OddEvenFill)) {
                    expected = wanted.pixel(x, y);
                    ++inside;
                } else if (c.fill) {
                    expected = qRgb(0, 0, 255);
                } else {
                    // Whole-number division gives the square: (0, 0) has the sum 0 and is the
                    // darker grey, (8, 0) has 1 and is the lighter.
                    expected = ((x / 8 + y / 8) % 2) ? qRgb(0xf2, 0xf2, 0xf2) : qRgb(0xcc, 0xcc, 0xcc);
                }
                wrong += shown.pixel(x, y) != expected;
            }
        // Keeps the count of wrong pixels from passing on nothing. The bound is 24000 pixels; the
        // left half has about 60000 and the triangle about 36600.
        EXPECT_GT(inside, 400 * 300 / 5) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
        view.showWhole();
        EXPECT_FALSE(view.showsOnlyPart()) << c.name;
        EXPECT_EQ(view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32), whole) << c.name;
    }

    // A new picture shows whole; one a tool changed has no part where the outline was.
    view.showOnlyPart({ everything, everything, std::nullopt });
    // Setting even the same picture again ends the partial view.
    view.setImage(exact);
    EXPECT_FALSE(view.showsOnlyPart());
    view.setCurrentToolMode(ToolMode::Crop);
    drag(QPointF(50, 25), QPointF(150, 125));
    key(Qt::Key_Return);
    view.showOnlyPart({ everything, everything, std::nullopt });
    // After the crop the picture is no longer the one that was set, so the call is refused and the
    // whole stays shown.
    EXPECT_FALSE(view.showsOnlyPart());
}

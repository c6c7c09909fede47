// Before and after through the window: backslash held on the viewer, or the tool bar's toggle clicked,
// shows the picture without its reflection at the same zoom and place, and the composite comes back
// pixel for pixel.
#include "SettingFieldsFixture.h"

#include "app/HelpWindow.h"
#include "platform/PictureIO.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The two squares of the board transparent parts are shown over.
bool isBoard(QRgb pixel)
{
    // The mask drops the alpha byte, so 0xffcccccc from an RGB32 grab matches 0xcccccc. Only the
    // colour counts: a picture pixel of exactly one of these greys is taken for board too.
    return (pixel & 0xffffff) == 0xcccccc || (pixel & 0xffffff) == 0xf2f2f2;
}

// The rectangles worked out here are in viewport points and are used directly as pixel positions
// in the grabs, so the tests count on one pixel per point.
class BeforeAfterTest : public SettingFieldsFixture
{
protected:
    // Besides the framework's call before each test, ZoomedInAndOnTheBackgroundColour calls this
    // once per case, so it has to work when run repeatedly on the same fixture.
    void SetUp() override
    {
        launch();
        ui.window->activateWindow();
        viewer().setFocus(Qt::OtherFocusReason);
        // Lets the activation and focus change settle, so that a test's first grab already shows
        // the window in its active state.
        QCoreApplication::processEvents();
    }

    QImage grabViewer()
    {
        // One fixed format makes grabs comparable with == and gives every pixel an alpha of 0xff,
        // which the comparison with 0xff000000 further down relies on.
        return viewer().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QToolButton *toggle() { return ui.window->ui.beforeAfterButton; }

    // Where the shown composite lies in the viewer, in its points.
    QRect compositeInView()
    {
        // Both corners go through the viewer's own mapping, so zoom and scrolling are included.
        // The result is rounded outwards: a left edge at 10.4 and a right edge at 50.6 give
        // columns 10 to 50. The outermost pixels may be only partly covered, so callers step in by
        // one.
        const QSize shown = viewer().image().image().size();
        return QRectF(viewer().mapFromImage(QPointF(0, 0)),
                      viewer().mapFromImage(QPointF(shown.width(), shown.height())))
            .toAlignedRect();
    }

    // Auto-repeat as the window system sends it while the key stays down: a release, then a press.
    static void autoRepeat(QWidget *to, QEvent::Type type)
    {
        // The last argument marks the event as auto-repeat, which is all that tells it from a real
        // press or release. sendEvent delivers it before returning, so the event can live on the
        // stack.
        QKeyEvent event(type, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"), true);
        QApplication::sendEvent(to, &event);
    }

    // The full-size composite Edit ▸ Copy puts on the clipboard, from the keyboard.
    QImage copied()
    {
        // Emptied first, so a copy that does nothing yields a null image here and not the picture
        // left by an earlier call.
        QGuiApplication::clipboard()->clear();
        // The keys go to whichever widget has the focus, so a caller that has clicked elsewhere
        // must give the focus back to the viewer first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return {};
        Result<QImage> read = PictureIO::readData(data->data(QStringLiteral("image/png")));
        return read.ok() ? read.value() : QImage();
    }

    // Pixels of a inside rect that are neither b's pixel there nor the board.
    static int notFromEither(const QImage &a, const QImage &b, const QRect &rect)
    {
        // Each comparison adds 0 or 1. The bounds are inclusive, as QRect's bottom() and right()
        // are the last row and column, and the rectangle must lie inside both images.
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y) && !isBoard(a.pixel(x, y));
        return n;
    }

    static int boardPixels(const QImage &image, const QRect &rect)
    {
        // Callers compare the count with width times height: equal means that nothing but board is
        // left in the rectangle.
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += isBoard(image.pixel(x, y));
        return n;
    }
};

} // namespace

TEST_F(BeforeAfterTest, HeldBackslashShowsThePictureAloneAndReleaseBringsTheCompositeBack)
{
    ASSERT_EQ(QApplication::focusWidget(), &viewer());
    const QImage after = grabViewer();
    const double zoom = viewer().zoomFactor();
    const QPoint scrolled(viewer().horizontalScrollBar()->value(), viewer().verticalScrollBar()->value());
    const QPointF origin = viewer().mapFromImage(QPointF(0, 0));
    const qint64 shown = shownKey();
    const ImageRef scaled = controller().model.scaledImage;

    // At the defaults the strip is as high as the picture, right under it: the picture is the shown
    // composite's top half.
    const QRect composite = compositeInView();
    // The seam between picture and reflection, mapped from half the image's height. With an image
    // 400 high, shown at half size with its top at y = 10, row 200 lands on 110.
    const int middle
        = int(std::lround(viewer().mapFromImage(QPointF(0, viewer().image().height() / 2.0)).y()));
    // Stays a pixel inside the edges and stops short of the seam, where smoothing can mix both
    // halves. With the seam at 110, these rows end at 108 and the strip's begin at 111.
    const QRect pictureRows(QPoint(composite.left() + 1, composite.top() + 1),
                            QPoint(composite.right() - 1, middle - 2));
    const QRect stripRows(QPoint(composite.left() + 1, middle + 1),
                          QPoint(composite.right() - 1, composite.bottom() - 1));
    ASSERT_GT(pictureRows.height(), 20);
    ASSERT_GT(stripRows.height(), 20);
    // More than half of the strip must be something other than board now; otherwise finding only
    // board there with the key held would prove nothing.
    ASSERT_LT(boardPixels(after, stripRows), stripRows.width() * stripRows.height() / 2)
        << "the reflection shows in the composite";

    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    const QImage before = grabViewer();
    EXPECT_TRUE(viewer().showsOnlyPart());
    EXPECT_EQ(boardPixels(before, stripRows), stripRows.width() * stripRows.height())
        << "no reflection pixel while the key is held";
    EXPECT_EQ(before.copy(pictureRows), after.copy(pictureRows)) << "the picture as the composite shows it";
    // Around the composite the viewer is as it was.
    EXPECT_EQ(before.copy(QRect(0, 0, before.width(), composite.top())),
              after.copy(QRect(0, 0, after.width(), composite.top())));

    // The picture's rows against the built-in picture scaled to them here, over the board: two
    // resamplings (the preview's copy, then the fit) against one, so close on average, never far.
    const QImage picture
        = getCGImageRef(*controller().model.image).image().convertToFormat(QImage::Format_ARGB32);
    // The picture alone fills the composite's upper half, so it is scaled to the full width and to
    // the height down to the seam.
    const QSize pictureSize(composite.width(), middle - composite.top());
    QImage reference(pictureSize, QImage::Format_RGB32);
    // Squares of 8 pixels counted from the composite's top left corner: (0, 0) is 0xcccccc, (8, 0)
    // is 0xf2f2f2 and (8, 8) is 0xcccccc again.
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            reference.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xfff2f2f2 : 0xffcccccc);
    {
        // The block ends the painter before the image is read. Drawing blends, so the board shows
        // through wherever the picture is transparent.
        QPainter painter(&reference);
        painter.drawImage(0, 0, picture.scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    qint64 difference = 0, samples = 0;
    for (int y = pictureRows.top(); y <= pictureRows.bottom(); ++y)
        for (int x = pictureRows.left(); x <= pictureRows.right(); ++x) {
            // The grab is indexed in viewer positions and the reference from the composite's
            // corner, hence the subtraction.
            const QRgb got = before.pixel(x, y),
                       want = reference.pixel(x - composite.left(), y - composite.top());
            // Sums the distance of the three channels. Got (200, 100, 50) against wanted (196,
            // 103, 50) adds 7 over 3 samples, an average of about 2.3.
            difference += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                + std::abs(qBlue(got) - qBlue(want));
            samples += 3;
        }
    EXPECT_LT(double(difference) / double(samples), 8.0);

    // Auto-repeat while held changes nothing on the screen.
    for (int i = 0; i < 3; ++i) {
        // The repeat's release must not end the hold. If it were taken for a real one, the
        // composite would flash up between repeats.
        autoRepeat(&viewer(), QEvent::KeyRelease);
        EXPECT_TRUE(viewer().showsOnlyPart()) << i;
        EXPECT_EQ(grabViewer(), before) << i;
        autoRepeat(&viewer(), QEvent::KeyPress);
        EXPECT_EQ(grabViewer(), before) << i;
    }

    EXPECT_EQ(viewer().zoomFactor(), zoom);
    EXPECT_EQ(QPoint(viewer().horizontalScrollBar()->value(), viewer().verticalScrollBar()->value()),
              scrolled);
    EXPECT_EQ(viewer().mapFromImage(QPointF(0, 0)), origin);
    EXPECT_EQ(shownKey(), shown) << "nothing was made again";
    EXPECT_EQ(controller().model.scaledImage, scaled);

    QTest::keyRelease(&viewer(), Qt::Key_Backslash);
    EXPECT_FALSE(viewer().showsOnlyPart());
    EXPECT_EQ(grabViewer(), after);
    EXPECT_EQ(shownKey(), shown);
}

TEST_F(BeforeAfterTest, TheToggleClickedShowsWhatTheKeyShows)
{
    const QImage after = grabViewer();
    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    const QImage held = grabViewer();
    QTest::keyRelease(&viewer(), Qt::Key_Backslash);
    // Without a visible difference between the two states, the comparisons below would pass even
    // if neither the key nor the toggle did anything.
    ASSERT_NE(held, after);

    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_EQ(grabViewer(), held);
    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(grabViewer(), after);

    // A setting changed while it is on: the new composite shows its own picture alone, as the key
    // shows it.
    QTest::mouseClick(toggle(), Qt::LeftButton);
    type("perspectiveHeight", "60");
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer().showsOnlyPart());
    const QImage changed = grabViewer();
    QTest::mouseClick(toggle(), Qt::LeftButton);
    const QImage changedAfter = grabViewer();
    EXPECT_NE(changedAfter, changed);
    // Typing the setting and clicking the toggle can have moved the focus away from the viewer.
    viewer().setFocus(Qt::OtherFocusReason);
    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    EXPECT_EQ(grabViewer(), changed);
    QTest::keyRelease(&viewer(), Qt::Key_Backslash);
    EXPECT_EQ(grabViewer(), changedAfter);
}

TEST_F(BeforeAfterTest, TypedTextGetsTheBackslashAndOtherControlsDoNot)
{
    const QImage after = grabViewer();
    struct Case
    {
        const char *name;
        QWidget *focus;
        bool typed; // the key types a character there instead
    };
    const Case cases[] = {
        { "text box", controller().textView, true },
        { "field", field(QStringLiteral("offset")), true },
        { "Reset button", ui.window->ui.resetButton, false },
        { "slider", slider(QStringLiteral("alpha")), false },
        { "viewer", &viewer(), false },
    };
    for (const Case &c : cases) {
        c.focus->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.name;
        // Read anew for each case, because the text box case leaves a backslash behind that the
        // later cases must find unchanged.
        const QString text = controller().textView->toPlainText();
        QTest::keyPress(c.focus, Qt::Key_Backslash);
        // Where the key types a character the view must stay whole; everywhere else it must switch
        // to the picture alone.
        EXPECT_EQ(viewer().showsOnlyPart(), !c.typed) << c.name;
        QTest::keyRelease(c.focus, Qt::Key_Backslash);
        EXPECT_FALSE(viewer().showsOnlyPart()) << c.name;
        const QString typed = controller().textView->toPlainText();
        if (c.focus == controller().textView)
            EXPECT_EQ(typed.count(QLatin1Char('\\')), text.count(QLatin1Char('\\')) + 1) << c.name;
        else
            EXPECT_EQ(typed, text) << c.name;
        QCoreApplication::processEvents();
    }
    viewer().setFocus(Qt::OtherFocusReason);
    // The backslashes typed into the text box and the field must not have altered the shown
    // composite either.
    EXPECT_EQ(grabViewer(), after);
}

TEST_F(BeforeAfterTest, CopyWhileHeldIsTheComposite)
{
    const QImage whole = copied();
    // A failed copy gives a null image, and two null images compare equal, so the checks below
    // need a real one to start from.
    ASSERT_FALSE(whole.isNull());
    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    ASSERT_TRUE(viewer().showsOnlyPart());
    EXPECT_EQ(copied(), whole);
    QTest::keyRelease(&viewer(), Qt::Key_Backslash);
    QTest::mouseClick(toggle(), Qt::LeftButton);
    // copied() sends its keys to the focused widget, and the click may have moved the focus.
    viewer().setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(copied(), whole);
    QTest::mouseClick(toggle(), Qt::LeftButton);
}

TEST_F(BeforeAfterTest, ATiltedPictureStaysTiltedWhereItIs)
{
    type("perspectiveWidth", "15");
    type("imagePerspective", "35");
    QCoreApplication::processEvents();
    viewer().setFocus(Qt::OtherFocusReason);
    const QImage after = grabViewer();
    const QRect composite = compositeInView().adjusted(1, 1, -1, -1);
    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    const QImage before = grabViewer();
    QTest::keyRelease(&viewer(), Qt::Key_Backslash);
    // Only the reflection went: every pixel is the composite's or the board's.
    EXPECT_EQ(notFromEither(before, after, composite), 0);
    // The lowest quarter holds only reflection, now gone; the picture's middle is as it was.
    const QRect lowest(composite.left(), composite.bottom() - composite.height() / 4, composite.width(),
                       composite.height() / 4);
    // A quarter of the height, ending one row above the composite's last. For rows 0 to 99 that is
    // rows 74 to 98.
    EXPECT_EQ(boardPixels(before, lowest), lowest.width() * lowest.height());
    EXPECT_LT(boardPixels(after, lowest), lowest.width() * lowest.height());
    // A quarter of the width around the centre, from one eighth to three eighths of the height, so
    // it stays within the upper half.
    const QRect middle(composite.center().x() - composite.width() / 8,
                       composite.top() + composite.height() / 8, composite.width() / 4,
                       composite.height() / 4);
    EXPECT_EQ(before.copy(middle), after.copy(middle));
    EXPECT_EQ(grabViewer(), after);
}

TEST_F(BeforeAfterTest, TheHelpNamesTheKeyAndTheToggle)
{
    QTest::keyClick(&viewer(), Qt::Key_F1);
    auto *help = ui.window->findChild<HelpWindow *>();
    ASSERT_TRUE(help);
    const QString text = help->browser()->toPlainText();
    // The escaped literal is a single backslash followed by the words, looked for in the text as
    // displayed, without markup.
    EXPECT_TRUE(text.contains(QStringLiteral("\\ (held)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Before shows the picture without its reflection")));
    help->hide();
}

TEST_F(BeforeAfterTest, ZoomedInAndOnTheBackgroundColour)
{
    struct Case
    {
        const char *name;
        int zoomIns; // Ctrl++ presses
        bool background; // the composite's canvas filled with the viewer's colour (black)
    };
    const Case cases[] = {
        { "fitted, filled", 0, true },
        { "zoomed in twice", 2, false },
        { "zoomed in three times, filled", 3, true },
    };
    for (const Case &c : cases) {
        // Launches again, so each case starts without the zoom steps of the one before.
        SetUp();
        // The tick box as the case wants it (the settings of the case before stay).
        if (controller().applyBackgroundColorButton->isChecked() != c.background) {
            // Space flips the box, so it is pressed only when the state differs from the one
            // wanted.
            controller().applyBackgroundColorButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(controller().applyBackgroundColorButton, Qt::Key_Space);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(controller().applyBackgroundColorButton->isChecked(), c.background) << c.name;
        viewer().setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < c.zoomIns; ++i)
            QTest::keyClick(&viewer(), Qt::Key_Plus, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const double zoom = viewer().zoomFactor();
        const QImage after = grabViewer();
        // Zoomed in, the composite can reach beyond the viewport, where the grab has no pixels.
        // Columns -100 to 899 in a grab 600 wide are cut to 0 to 599, then drawn in to 1 to 598.
        const QRect view
            = compositeInView().intersected(QRect(QPoint(0, 0), after.size())).adjusted(1, 1, -1, -1);
        const int middle
            = int(std::lround(viewer().mapFromImage(QPointF(0, viewer().image().height() / 2.0)).y()));
        // Scrolling and zoom must leave the seam in sight with rows on both sides, or one of the
        // two rectangles below would be empty.
        ASSERT_GT(middle - 2, view.top()) << c.name;
        ASSERT_LT(middle + 2, view.bottom()) << c.name;
        const QRect pictureRows(QPoint(view.left(), view.top()), QPoint(view.right(), middle - 2));
        const QRect stripRows(QPoint(view.left(), middle + 2), QPoint(view.right(), view.bottom()));

        QTest::keyPress(&viewer(), Qt::Key_Backslash);
        const QImage before = grabViewer();
        EXPECT_EQ(viewer().zoomFactor(), zoom) << c.name;
        EXPECT_EQ(before.copy(pictureRows), after.copy(pictureRows)) << c.name;
        int strip = 0;
        // Counts the pixels showing what lies behind the picture: opaque black when the canvas is
        // filled, the board otherwise.
        for (int y = stripRows.top(); y <= stripRows.bottom(); ++y)
            for (int x = stripRows.left(); x <= stripRows.right(); ++x)
                strip += c.background ? before.pixel(x, y) == 0xff000000 : isBoard(before.pixel(x, y));
        EXPECT_EQ(strip, stripRows.width() * stripRows.height())
            << c.name << " " << std::hex << before.pixel(stripRows.center()) << " "
            << after.pixel(stripRows.center());
        // The strip must have shown something else before, so that an empty strip really means the
        // reflection went.
        EXPECT_NE(before.copy(stripRows), after.copy(stripRows)) << c.name;
        QTest::keyRelease(&viewer(), Qt::Key_Backslash);
        EXPECT_EQ(grabViewer(), after) << c.name;
    }
}

TEST_F(BeforeAfterTest, TheCompositeComesBackWhenTheWindowLosesTheKeyboard)
{
    const QImage after = grabViewer();
    QTest::keyPress(&viewer(), Qt::Key_Backslash);
    ASSERT_TRUE(viewer().showsOnlyPart());
    // The release goes to the other window, never to this one.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    // If the other window did not become active, the viewer's window never lost the keyboard and
    // the check below would test nothing.
    ASSERT_EQ(QApplication::activeWindow(), &other);
    QTest::keyRelease(&other, Qt::Key_Backslash);
    // The viewer never receives a release here, so losing the keyboard alone has to end the hold.
    EXPECT_FALSE(viewer().showsOnlyPart());
    other.hide();
    // Made active again before the grab, so it is compared with the first one in the same window
    // state.
    ui.window->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(grabViewer(), after);
}

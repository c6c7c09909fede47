/*
 * Holds the viewer's pixel routines and its drawing against references made by QPainter and
 * QImage, and asks for equal pixels with no tolerance. The first tests call the conversion and
 * blending functions on random pictures and keep one target between calls, so that reused memory
 * is tested too. The blending tests repeat this for each entry of runnableKernels(). The others
 * compare what an ImageView draws with a painter's version, or the screen with a complete redraw.
 * Seeds are fixed, so a failure can be repeated.
 */
#include "adapters/viewer/ViewerPixels.h"
#include "adapters/viewer/ImageView.h"
#include "adapters/viewer/ScaledCache.h"
#include "platform/Kernels.h"

#include "Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Any bytes at all, valid premultiplied colour or not: the conversion must not care.
QImage randomBytes(int w, int h, uint32_t seed, QImage::Format format)
{
    QImage image(w, h, format);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        // Runs to bytesPerLine(), not the width, so padding is filled as well: a row of 31 RGB888
        // pixels has 93 bytes but takes 96.
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(rng());
    }
    return image;
}

// The viewer's checkerboard, written out from what the user sees: squares of 8 device pixels at a
// ratio of 1, the darker grey at the picture's top-left corner, the lighter beside it.
constexpr int viewerSquare = 8;
const QColor viewerFirst(0xcc, 0xcc, 0xcc), viewerSecond(0xf2, 0xf2, 0xf2);

// A board filled square by square by a painter, the picture's first pixel at `at` on it.
void fillBoard(QPainter &painter, const QRect &picture, int square, const QColor &first, const QColor &second,
               QPoint at = {})
{
    // The clip set next would otherwise stay on the caller's painter and cut off the picture drawn
    // afterwards.
    painter.save();
    painter.setClipRect(picture);
    // The board starts `at` before the picture. With squares of 8 and `at` (13, 5), the picture's
    // first pixel lies in column 1 and row 0, so it is on the second colour.
    const QPoint corner = picture.topLeft() - at;
    // Whole squares are painted until they pass the picture's far edge; the clip trims those that
    // stick out on any side.
    for (int row = 0; row * square < at.y() + picture.height(); ++row)
        for (int column = 0; column * square < at.x() + picture.width(); ++column)
            painter.fillRect(QRect(corner + QPoint(column, row) * square, QSize(square, square)),
                             (row + column) % 2 ? second : first);
    painter.restore();
}

} // namespace

TEST(ViewerPixels, ConversionIsTheToolkitsByteForByteAndReusesOneTarget)
{
    struct Case
    {
        QSize size;
        QImage::Format format;
    };
    // Widths such as 1, 3, 17, 257 and 641 leave a rest after groups of 4, 8 or 16 pixels. The
    // last row meets a target left by a smaller picture.
    const Case cases[] = {
        { { 1, 1 }, QImage::Format_RGBA8888_Premultiplied },
        { { 3, 1 }, QImage::Format_RGBA8888_Premultiplied },
        { { 1, 7 }, QImage::Format_RGBA8888_Premultiplied },
        { { 5, 3 }, QImage::Format_RGBA8888_Premultiplied },
        { { 5, 3 }, QImage::Format_RGBA8888_Premultiplied }, // same size again: the memory is reused
        { { 17, 13 }, QImage::Format_RGBA8888_Premultiplied },
        { { 257, 2 }, QImage::Format_RGBA8888_Premultiplied },
        { { 641, 3 }, QImage::Format_ARGB32_Premultiplied },
        { { 641, 3 }, QImage::Format_RGBA8888 },
        { { 31, 4 }, QImage::Format_RGB888 },
        { { 641, 3 }, QImage::Format_RGBA8888_Premultiplied },
    };
    QImage target;
    uint32_t seed = 1;
    for (const Case &c : cases) {
        // A new seed for each row, so pixels left in the target from the row before cannot pass
        // for the right ones.
        const QImage source = randomBytes(c.size.width(), c.size.height(), seed++, c.format);
        convertForDrawing(source, target);
        const QImage expected = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(target.format(), QImage::Format_ARGB32_Premultiplied) << c.size.width();
        EXPECT_EQ(target, expected) << c.size.width() << "x" << c.size.height() << " format " << c.format;
    }
}

TEST(ViewerPixels, AConvertedPictureSomeoneHoldsKeepsItsPixels)
{
    const QImage first = randomBitmap(9, 5, 3).image(), second = randomBitmap(9, 5, 4).image();
    QImage target;
    convertForDrawing(first, target);
    // QImage shares its pixels between copies until one is written to. The second conversion has
    // the same size and could reuse the memory, but doing so while `held` shares it would change
    // `held` as well.
    const QImage held = target;
    convertForDrawing(second, target);
    EXPECT_EQ(held, first.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(target, second.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ViewerPixels, EachNewPictureOfTheSameSizeIsShownAsItIs)
{
    ImageView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    // Pictures in turn, the last one again: the viewer must never show the previous one's pixels.
    const Bitmap pictures[] = { randomBitmap(123, 77, 21, true), randomBitmap(123, 77, 22, true),
                                randomBitmap(123, 77, 21, true), randomBitmap(123, 77, 23) };
    for (const Bitmap &picture : pictures) {
        view.setImage(picture);
        view.zoomImageToActualSize();
        const QImage shown
            = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // At actual size 123 x 77 is smaller than the view, so the picture has a margin; its place
        // is asked for, not assumed.
        const QPointF corner = view.mapFromImage(QPointF(0, 0));
        const QImage part = shown.copy(QRect(corner.toPoint(), picture.image().size()));
        // What a painter gives for the picture over the checkerboard.
        QImage expected(picture.image().size(), QImage::Format_ARGB32_Premultiplied);
        {
            // The painter lives in a block of its own, so it has finished with the image before
            // the comparison. The board begins at the picture's corner, wherever that lies in the
            // view.
            QPainter painter(&expected);
            fillBoard(painter, expected.rect(), viewerSquare, viewerFirst, viewerSecond);
            painter.drawImage(0, 0, picture.image());
        }
        EXPECT_EQ(part, expected);
    }
}

namespace {

// What a painter gives for the picture drawn source-over onto a pixel of the colour.
QImage paintedOver(const QImage &picture, const QColor &background)
{
    // RGB32 has no alpha: once the background is filled, every pixel is opaque.
    QImage expected(picture.size(), QImage::Format_RGB32);
    QPainter painter(&expected);
    painter.fillRect(expected.rect(), background);
    painter.drawImage(0, 0, picture);
    return expected;
}

// Lets a painter turn the colour into a pixel. Colours made from fractions, such as 0.501, have to
// be rounded to 8 bits, and taking the painter's own result keeps a rounding difference out of the
// comparison with its blending.
QRgb filledPixel(const QColor &colour)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // The unnamed painter ends with this statement, so the pixel can be read on the next line.
    QPainter(&pixel).fillRect(pixel.rect(), colour);
    return pixel.pixel(0, 0);
}

} // namespace

TEST(ViewerPixels, DrawingOverAnOpaqueBackgroundIsThePaintersSourceOver)
{
    // The extremes, an uneven mix, and two colours made from fractions that do not fall on whole
    // 8-bit steps.
    const QColor backgrounds[]
        = { Qt::black, Qt::white, QColor(1, 254, 128), Color { 0.3, 0.6, 0.9, 1 }.toQColor(),
            Color { 0.501, 0.0039, 0.77, 1 }.toQColor() };
    // Rows of one, of whole and partial groups of 4, 8 and 16 pixels.
    const QSize sizes[] = { { 1, 1 },   { 3, 1 },  { 1, 7 },  { 5, 3 },   { 16, 2 },
                            { 17, 13 }, { 31, 3 }, { 47, 2 }, { 257, 2 }, { 641, 3 } };
    for (const Kernels kernels : runnableKernels()) {
        // Chooses the kernels for this pass of the loop only; it has to live until the last check
        // of the pass.
        const ScopedKernelsForTesting scoped(kernels);
        QImage target; // one target for all, as the viewer keeps one
        uint32_t seed = 40;
        for (const QColor &colour : backgrounds) {
            const QRgb under = filledPixel(colour);
            for (const QSize &size : sizes)
                for (const bool nearlyOpaque : { false, true }) {
                    // Valid premultiplied pixels with every alpha, transparent and opaque ones among them; or
                    // opaque ones with one pixel a row all but opaque, which a skip of opaque runs must see.
                    QImage picture = randomBitmap(size.width(), size.height(), seed++, nearlyOpaque).image();
                    if (nearlyOpaque)
                        for (int y = 0; y < size.height(); ++y) {
                            // Picks one pixel in each row, at a column that moves with the row:
                            // with a seed of 42 and a width of 17, row 0 gets column 5 and row 1
                            // column 10. Capping all four bytes at 254 lowers the alpha and keeps
                            // each colour no greater than it, as premultiplied pixels require.
                            uchar *p = picture.scanLine(y) + (seed * 7 + y * 5) % size.width() * 4;
                            for (int c = 0; c < 4; ++c)
                                p[c] = std::min<uchar>(p[c], 254);
                        }
                    const QImage expected = paintedOver(picture, colour);
                    const std::string name = std::to_string(size.width()) + "x"
                        + std::to_string(size.height()) + (nearlyOpaque ? " nearly opaque" : "") + " over "
                        + colour.name().toStdString() + " with " + kernelsName(kernels);

                    convertForDrawingOver(picture, under, target);
                    ASSERT_EQ(target.format(), QImage::Format_RGB32) << name;
                    EXPECT_EQ(target, expected) << name;

                    // From another layout, and in place from the drawing format.
                    QImage other;
                    // ARGB32 keeps colours that are not multiplied by alpha, so they have to be
                    // premultiplied on the way, and the result must still match.
                    convertForDrawingOver(picture.convertToFormat(QImage::Format_ARGB32), under, other);
                    EXPECT_EQ(other, expected) << name << " from ARGB32";
                    QImage inPlace = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    // Works on the image itself and changes its format too: nothing is transparent
                    // after blending onto an opaque colour, so it comes back as RGB32.
                    drawOver(inPlace, under);
                    ASSERT_EQ(inPlace.format(), QImage::Format_RGB32) << name;
                    EXPECT_EQ(inPlace, expected) << name << " in place";
                }
        }
    }
}

TEST(ViewerPixels, DrawingOverACheckerboardIsThePaintersSourceOverSquareBySquare)
{
    struct Board
    {
        QColor first, second;
        int square;
        QPoint at;
    };
    // Squares of 1, 3 and 5 pixels change colour in the middle of a group of pixels handled
    // together. In the last board the picture starts on the bottom line of the top squares, so the
    // colours swap after its first row.
    const Board boards[] = {
        { QColor(0xcc, 0xcc, 0xcc), QColor(0xf2, 0xf2, 0xf2), 8, { 0, 0 } },
        { QColor(0xcc, 0xcc, 0xcc), QColor(0xf2, 0xf2, 0xf2), 16, { 0, 0 } },
        { QColor(0xcc, 0xcc, 0xcc), QColor(0xf2, 0xf2, 0xf2), 8, { 13, 5 } }, // a piece inside the picture
        { Qt::black, Qt::white, 1, { 0, 0 } },
        { QColor(1, 254, 128), QColor(200, 3, 90), 3, { 7, 2 } },
        { QColor(10, 20, 30), QColor(10, 20, 30), 5, { 1, 1 } }, // one colour
        { QColor(0xcc, 0xcc, 0xcc), QColor(0xf2, 0xf2, 0xf2), 20, { 0, 19 } },
    };
    const QSize sizes[] = { { 1, 1 }, { 3, 1 }, { 5, 3 }, { 16, 2 }, { 17, 13 }, { 47, 18 }, { 641, 3 } };
    for (const Kernels kernels : runnableKernels()) {
        const ScopedKernelsForTesting scoped(kernels);
        QImage target;
        uint32_t seed = 90;
        for (const Board &b : boards)
            for (const QSize &size : sizes) {
                // Without the opaque flag the pictures have mixed alpha, so the board shows
                // through and a wrong square is noticed.
                const QImage picture = randomBitmap(size.width(), size.height(), seed++).image();
                QImage expected(size, QImage::Format_RGB32);
                {
                    QPainter painter(&expected);
                    fillBoard(painter, expected.rect(), b.square, b.first, b.second, b.at);
                    painter.drawImage(0, 0, picture);
                }
                // The board is given as finished pixels, rounded by a painter just like the ones
                // in the reference.
                const Checkerboard board { filledPixel(b.first), filledPixel(b.second), b.square };
                const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height())
                    + " on squares of " + std::to_string(b.square) + " at " + std::to_string(b.at.x()) + ","
                    + std::to_string(b.at.y()) + " with " + kernelsName(kernels);
                convertForDrawingOver(picture, board, b.at, target);
                ASSERT_EQ(target.format(), QImage::Format_RGB32) << name;
                EXPECT_EQ(target, expected) << name;
                QImage inPlace = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // Takes the same offset as the call above; without it the board would start at the
                // picture's corner.
                drawOver(inPlace, board, b.at);
                EXPECT_EQ(inPlace, expected) << name << " in place";
            }
    }
}

TEST(ViewerPixels, APictureDrawnOverWhileSomeoneHoldsTheLastOneKeepsBoth)
{
    // Equal sizes, so the target's memory would fit the second picture and only the held copy
    // stands in the way of reusing it.
    const QImage first = randomBitmap(9, 5, 3).image(), second = randomBitmap(9, 5, 4).image();
    const QRgb under = filledPixel(QColor(20, 200, 90));
    QImage target;
    convertForDrawingOver(first, under, target);
    const QImage held = target;
    convertForDrawingOver(second, under, target);
    EXPECT_EQ(held, paintedOver(first, QColor(20, 200, 90)));
    EXPECT_EQ(target, paintedOver(second, QColor(20, 200, 90)));
    // The source is never written.
    EXPECT_EQ(first, randomBitmap(9, 5, 3).image());
}

TEST(ViewerPixels, TheViewShowsThePictureOverACheckerboardAndTheBackgroundAroundAtEveryZoom)
{
    ImageView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    const Bitmap picture = randomBitmap(123, 77, 31);
    const Color backgrounds[] = { Color::black(), Color { 1, 1, 1, 1 }, Color { 0.501, 0.2, 0.77, 1 } };
    // Actual size, reduced, enlarged (scrolled), and fitted.
    const double zooms[] = { 1, 0.37, 2.6, 5.3, 0 };
    for (const Color &background : backgrounds) {
        for (const double zoom : zooms) {
            view.setImage(picture);
            view.setBackgroundColor(background);
            if (zoom == 0)
                view.zoomImageToFit();
            else
                view.setZoomFactor(zoom);
            const QImage shown
                = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The reference: the background filled, the board over the scaled picture's rectangle, then
            // the viewer's own pixels for the zoom (as it makes them without a board) drawn over it by a
            // painter.
            const double scale = view.zoomFactor();
            // Rounded to whole pixels and never below one: at 0.37 the sides 45.51 and 28.49
            // become 46 and 28. The reference has to round as the viewer does, or it would scale
            // to another size.
            const QSize scaled(std::max(1, int(std::lround(123 * scale))),
                               std::max(1, int(std::lround(77 * scale))));
            // Negative once the picture is larger than the view and scrolled.
            const QPoint origin = view.mapFromImage(QPointF(0, 0)).toPoint();
            ScaledCache cache;
            // The view's rectangle seen from the scaled picture's corner, which is why the origin
            // changes sign: with the corner at (-100, -50) the visible part starts at (100, 50).
            // The piece is bound by reference, so the cache has to stay alive until it is drawn.
            const ScaledCache::Piece &piece
                = cache.piece(picture.image(), scaled, QRect(-origin, shown.size()));
            QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
            {
                QPainter painter(&expected);
                painter.fillRect(expected.rect(), background.toQColor());
                fillBoard(painter, QRect(origin, scaled), viewerSquare, viewerFirst, viewerSecond);
                // The piece's area counts from the scaled picture's corner, so the origin is added
                // to get back to the view.
                painter.drawImage(origin + piece.area.topLeft(), piece.pixels);
            }
            EXPECT_EQ(shown, expected)
                << "zoom " << zoom << " over " << background.toQColor().name().toStdString();
        }
    }
}

TEST(ViewerPixels, WhatTheScreenShowsAfterEachNewPictureIsTheWholeViewDrawnAgain)
{
    // Through the window's own painting, which repaints only what changed: a new picture of the same
    // size repaints its area alone, anything else the whole view.
    QWidget window;
    window.resize(320, 240);
    ImageView view(&window);
    view.setGeometry(0, 0, 320, 240);
    // The crop tool lets the mouse drag below leave a rectangle on the picture.
    view.setCurrentToolMode(ToolMode::Crop);
    window.show();
    QApplication::processEvents();
    // Reads what has really been painted to the window. Events are handled first so that waiting
    // repaints are done, and the viewport's place is mapped because grabWindow() counts from the
    // window's corner.
    const auto onScreen = [&] {
        QApplication::processEvents();
        const QPoint at = view.viewport()->mapTo(&window, QPoint(0, 0));
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    struct Step
    {
        const char *name;
        QSize size;
        Color background;
        bool band; // a crop rectangle dragged over the last picture first
    };
    // Each step starts from what the one before left on the screen, so their order is part of the
    // test.
    const Step steps[] = {
        { "first", { 101, 67 }, Color::black(), false },
        { "same size", { 101, 67 }, Color::black(), false },
        { "same size again", { 101, 67 }, Color { 0.1, 0.7, 0.3, 1 }, false },
        { "after a crop rectangle", { 101, 67 }, Color { 0.1, 0.7, 0.3, 1 }, true },
        { "smaller", { 53, 40 }, Color { 0.1, 0.7, 0.3, 1 }, false },
        { "larger than the view", { 700, 500 }, Color::black(), false },
        { "the same, fitted", { 700, 500 }, Color::black(), false },
        { "over a checkerboard", { 700, 500 }, Color::clear(), false },
    };
    uint32_t seed = 60;
    for (const Step &step : steps) {
        // Set only when it differs: an unneeded change could repaint the whole view and hide an
        // area the new picture failed to repaint.
        if (!(view.backgroundColor() == step.background))
            view.setBackgroundColor(step.background);
        if (step.band) {
            const QPoint centre = view.viewport()->rect().center();
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre - QPoint(20, 15));
            QTest::mouseMove(view.viewport(), centre + QPoint(25, 10));
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre + QPoint(25, 10));
            ASSERT_FALSE(view.selectionRect().isEmpty());
            // Brings the rectangle to the screen, so that the next picture really has to remove
            // it.
            onScreen();
        }
        view.setImage(randomBitmap(step.size.width(), step.size.height(), seed++));
        // Made a std::string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(step.name) == "the same, fitted")
            view.zoomImageToFit();
        // Taken before grab(), which has the view draw itself completely. Whatever the partial
        // repaint missed shows up as a difference between the two.
        const QImage shown = onScreen();
        const QImage whole = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, whole) << step.name;
    }
}

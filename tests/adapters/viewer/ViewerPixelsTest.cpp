#include "adapters/viewer/ViewerPixels.h"
#include "adapters/viewer/ImageView.h"

#include "Pictures.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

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
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(rng());
    }
    return image;
}

} // namespace

TEST(ViewerPixels, ConversionIsTheToolkitsByteForByteAndReusesOneTarget)
{
    struct Case
    {
        QSize size;
        QImage::Format format;
    };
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
        const QPointF corner = view.mapFromImage(QPointF(0, 0));
        const QImage part = shown.copy(QRect(corner.toPoint(), picture.image().size()));
        // What a painter gives for the picture over the background.
        QImage expected(picture.image().size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(view.backgroundColor().toQColor());
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, picture.image());
        }
        EXPECT_EQ(part, expected);
    }
}

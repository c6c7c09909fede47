#pragma once

#include "Bitmap.h"
#include "Color.h"
#include "RowRuns.h"

#include <QRectF>

#include <memory>
#include <vector>

namespace lustrava {

// A bitmap drawing context in the result layout. Rectangles are in drawing coordinates: origin at the
// bottom-left corner, y growing upwards.
class BitmapContext
{
public:
    // None when the size is refused (not positive, too large, out of memory). The pixels start transparent.
    static std::unique_ptr<BitmapContext> create(int width, int height);

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

    void clear(const QRectF &rect);
    // Paints the colour over the rectangle (source-over, so a clear colour changes nothing).
    void fill(const QRectF &rect, const Color &color);
    // Draws the bitmap stretched into the rectangle over what is there (source-over). Whole-pixel
    // rectangles of the bitmap's own size are drawn without resampling.
    void drawBitmap(const Bitmap &bitmap, const QRectF &rect);

    // Rows [first, first + count) of the canvas (counted from the top) as an image over the canvas's own
    // memory, for a producer that writes every byte of them; drawing that image back is then free.
    QImage rowsView(int first, int count);

    // The pixels as a bitmap; later drawing does not change it.
    Bitmap makeBitmap() const;
    const QImage &image() const { return m_image; }

private:
    explicit BitmapContext(QImage image);
    // The pixel rows and columns a drawing rectangle covers, rounded to whole pixels and clipped.
    QRect pixelRect(const QRectF &rect) const;

    enum RowState : char { Unwritten, Clear, Drawn };
    // Makes rows [first, end) hold transparent pixels if they hold nothing yet.
    void realize(int first, int end);

    QImage m_image;
    // Rows that are transparent (Clear) or not even written yet (Unwritten: transparent in meaning,
    // garbage in memory). A full-width copy onto either needs no clearing first, and source-over onto
    // transparent pixels is a plain copy. Kept as runs: drawing covers rectangles.
    mutable RowRuns<RowState> m_rows;
};

// Source-over of count premultiplied RGBA8888 pixels onto dst.
void blendSourceOver(uchar *dst, const uchar *src, int count);

} // namespace lustrava

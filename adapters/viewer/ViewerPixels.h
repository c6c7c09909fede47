#pragma once

#include <QImage>
#include <QPoint>

namespace lustrava {

// The shown picture as ARGB32 premultiplied, the window's backing-store format, byte for byte what
// QImage::convertToFormat gives. The target's memory is written again when it has the size and no
// one else holds it, so that a new picture of the same size touches no new memory.
void convertForDrawing(const QImage &source, QImage &target);

// The shown picture already drawn over an opaque background pixel (ARGB32), byte for byte what a
// painter's source-over of the premultiplied picture onto that pixel gives, as RGB32: the viewer then
// copies it to the screen instead of filling under it and blending it there. The target's memory is
// reused as convertForDrawing's is.
void convertForDrawingOver(const QImage &source, QRgb background, QImage &target);

// The same in place, for pixels already in ARGB32 premultiplied; the image becomes RGB32.
void drawOver(QImage &pixels, QRgb background);

// What transparent parts of a picture are shown over: squares of two opaque ARGB32 pixels, `square`
// (at least 1) pixels on a side, the first at the board's origin. One colour when both are the same.
struct Checkerboard
{
    QRgb first;
    QRgb second;
    int square;

    bool operator==(const Checkerboard &) const = default;
};

// convertForDrawingOver and drawOver onto the board, each pixel onto the board's pixel under it: the
// picture's first pixel lies at `at` on the board (both coordinates at least 0). Byte for byte what a
// painter's source-over onto a board filled square by square gives.
void convertForDrawingOver(const QImage &source, const Checkerboard &board, QPoint at, QImage &target);
void drawOver(QImage &pixels, const Checkerboard &board, QPoint at);

} // namespace lustrava

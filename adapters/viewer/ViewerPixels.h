#pragma once

#include <QImage>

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

} // namespace lustrava

#pragma once

#include "ViewerPixels.h"

#include "platform/Color.h"

#include <QImage>
#include <QPolygonF>
#include <QRect>

#include <optional>

namespace lustrava {

// A part of the shown picture, for showing it alone: outlines in fractions of the picture's width and
// height (0 to 1, y down), so that they hold at any zoom.
struct ShownPart
{
    QPolygonF part; // what is drawn of the picture
    QPolygonF canvas; // where the rest is canvasFill, when there is one
    std::optional<Color> canvasFill;
};

// A piece of the scaled picture (pixels over the board, covering `area` of the scaled picture's
// scaledSize device pixels) as it looks with only the part drawn: the board, as under a transparent
// picture, the canvas filled over it, and the piece's own pixels whose centres lie inside the part.
QImage pieceShowingPart(const QImage &piece, const QRect &area, QSize scaledSize, const ShownPart &part,
                        const Checkerboard &board);

} // namespace lustrava

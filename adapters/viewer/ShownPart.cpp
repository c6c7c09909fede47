#include "ShownPart.h"

#include <QPainter>
#include <QPainterPath>

namespace lustrava {

QImage pieceShowingPart(const QImage &piece, const QRect &area, QSize scaledSize, const ShownPart &part,
                        const Checkerboard &board)
{
    QImage pixels(piece.size(), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return piece; // no memory for it: the whole picture rather than nothing
    pixels.fill(Qt::transparent);
    drawOver(pixels, board, area.topLeft());
    const QTransform toPiece = QTransform::fromScale(scaledSize.width(), scaledSize.height())
        * QTransform::fromTranslate(-area.x(), -area.y());
    QPainter painter(&pixels);
    if (part.canvasFill) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(part.canvasFill->toQColor());
        painter.drawPolygon(toPiece.map(part.canvas));
        painter.restore();
    }
    // An aliased clip: each pixel is the piece's or the board's, never a blend of the two.
    QPainterPath inside;
    inside.addPolygon(toPiece.map(part.part));
    inside.closeSubpath();
    painter.setClipPath(inside);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, piece);
    return pixels;
}

} // namespace lustrava

/*
 * Serves the scaled picture from one cached piece, remade when the source, size or board changes
 * or the needed area leaves it. At actual size a board is drawn in during conversion; the other
 * paths start from the converted copy, which outlives changes of zoom and board.
 */
#include "ScaledCache.h"

#include "ViewerPixels.h"

#include <QPainter>

namespace lustrava {

const QImage &ScaledCache::converted(const QImage &source)
{
    // Never compares the source itself: piece() must clear the flag first when the picture
    // changes.
    if (!m_convertedValid) {
        convertForDrawing(source, m_converted);
        m_convertedValid = true;
    }
    return m_converted;
}

const ScaledCache::Piece &ScaledCache::piece(const QImage &source, QSize scaledSize, const QRect &needed,
                                             std::optional<Checkerboard> board)
{
    if (source.cacheKey() != m_sourceKey) {
        // The piece may share the converted pixels: let go of it first, so they can be written again.
        m_piece = {};
        m_convertedValid = false;
        m_sourceKey = source.cacheKey();
        m_valid = false;
    }
    if (board != m_board) {
        m_board = board;
        m_valid = false;
    }
    const QRect whole(QPoint(0, 0), scaledSize);
    // Clipped to the picture, since a request reaching past its edge could never be contained.
    if (m_valid && m_scaledSize == scaledSize && m_piece.area.contains(needed.intersected(whole)))
        return m_piece;

    m_valid = true;
    m_scaledSize = scaledSize;
    // At actual size the piece shares m_over; releasing it lets a change of board write into that
    // memory again.
    m_piece = {};
    if (scaledSize == source.size()) {
        if (board) {
            // One pass from the picture's own pixels; the converted copy is never made.
            convertForDrawingOver(source, *board, QPoint(0, 0), m_over);
            m_piece = { whole, m_over };
        } else {
            m_piece = { whole, converted(source) };
        }
        return m_piece;
    }
    if (scaledSize.width() <= source.width() && scaledSize.height() <= source.height()) {
        m_piece = { whole,
                    converted(source).scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) };
    } else {
        // Enlarged: a margin of half the needed size on every side makes short scrolls free.
        const QRect area = needed
                               .adjusted(-needed.width() / 2, -needed.height() / 2, needed.width() / 2,
                                         needed.height() / 2)
                               .intersected(whole);
        // At least one pixel, as a painter cannot draw on a null image.
        QImage pixels(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Set before the scale, so the offset counts scaled pixels: at 4x with the area starting
        // at 600, source column 400 lands at 1600 - 600 = 1000.
        painter.translate(-area.topLeft());
        painter.scale(double(scaledSize.width()) / source.width(),
                      double(scaledSize.height()) / source.height());
        painter.drawImage(QPointF(0, 0), converted(source));
        painter.end();
        m_piece = { area, pixels };
    }
    // The area's corner keeps the squares in place on the picture when scrolling makes a new
    // piece.
    if (board)
        drawOver(m_piece.pixels, *board, m_piece.area.topLeft());
    return m_piece;
}

} // namespace lustrava

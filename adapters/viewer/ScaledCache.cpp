#include "ScaledCache.h"

#include "ViewerPixels.h"

#include <QPainter>

namespace lustrava {

const ScaledCache::Piece &ScaledCache::piece(const QImage &source, QSize scaledSize, const QRect &needed)
{
    if (source.cacheKey() != m_sourceKey || m_converted.isNull()) {
        // The piece may share the converted pixels: let go of it first, so they can be written again.
        m_piece = {};
        convertForDrawing(source, m_converted);
        m_sourceKey = source.cacheKey();
        m_valid = false;
    }
    const QRect whole(QPoint(0, 0), scaledSize);
    if (m_valid && m_scaledSize == scaledSize && m_piece.area.contains(needed.intersected(whole)))
        return m_piece;

    m_valid = true;
    m_scaledSize = scaledSize;
    if (scaledSize == source.size()) {
        m_piece = { whole, m_converted };
    } else if (scaledSize.width() <= source.width() && scaledSize.height() <= source.height()) {
        m_piece = { whole, m_converted.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) };
    } else {
        // Enlarged: a margin of half the needed size on every side makes short scrolls free.
        const QRect area = needed
                               .adjusted(-needed.width() / 2, -needed.height() / 2, needed.width() / 2,
                                         needed.height() / 2)
                               .intersected(whole);
        QImage pixels(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-area.topLeft());
        painter.scale(double(scaledSize.width()) / source.width(),
                      double(scaledSize.height()) / source.height());
        painter.drawImage(QPointF(0, 0), m_converted);
        painter.end();
        m_piece = { area, pixels };
    }
    return m_piece;
}

} // namespace lustrava

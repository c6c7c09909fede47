#pragma once

#include <QImage>
#include <QRect>

namespace lustrava {

// The shown picture's pixels at one zoom, ready to be drawn device pixel for device pixel.
// Reduced or actual size: the whole picture, made once per zoom with area averaging. Enlarged:
// only the part around what is visible, made again when scrolling leaves it. The drawing format's
// memory of one picture serves the next picture of its size.
class ScaledCache
{
public:
    struct Piece
    {
        QRect area; // in device pixels of the scaled picture
        QImage pixels; // ARGB32 premultiplied, the fast format for the window's backing store
    };

    void invalidate() { m_valid = false; }

    // The pixels covering `needed` of the source scaled to scaledSize.
    const Piece &piece(const QImage &source, QSize scaledSize, const QRect &needed);

private:
    bool m_valid = false;
    QSize m_scaledSize;
    Piece m_piece;
    QImage m_converted; // the source in the drawing format, kept while the source stays
    qint64 m_sourceKey = 0;
};

} // namespace lustrava

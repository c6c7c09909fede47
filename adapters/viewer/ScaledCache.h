#pragma once

#include "ViewerPixels.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace lustrava {

// The shown picture's pixels at one zoom, ready to be drawn device pixel for device pixel.
// Reduced or actual size: the whole picture, made once per zoom with area averaging. Enlarged:
// only the part around what is visible, made again when scrolling leaves it. The drawing format's
// memory of one picture serves the next picture of its size. Over a checkerboard (or an opaque colour)
// the pieces come already drawn over it, the board anchored at the scaled picture's top-left corner,
// so that showing them is a copy.
class ScaledCache
{
public:
    struct Piece
    {
        QRect area; // in device pixels of the scaled picture
        // ARGB32 premultiplied, the fast format for the window's backing store; RGB32 when drawn over
        // a board.
        QImage pixels;
    };

    void invalidate() { m_valid = false; }

    // The pixels covering `needed` of the source scaled to scaledSize, over the board when there is
    // one.
    const Piece &piece(const QImage &source, QSize scaledSize, const QRect &needed,
                       std::optional<Checkerboard> board = std::nullopt);

private:
    const QImage &converted(const QImage &source);

    bool m_valid = false;
    QSize m_scaledSize;
    std::optional<Checkerboard> m_board;
    Piece m_piece;
    QImage m_converted; // the source in the drawing format, kept while the source stays
    bool m_convertedValid = false;
    QImage m_over; // the source drawn over the board, at actual size
    qint64 m_sourceKey = 0;
};

} // namespace lustrava

#include "ViewerPixels.h"

#include "platform/Kernels.h"

#include "kernels/PixelsOverGround.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lustrava {

namespace {

void swapRow(const quint32 *in, quint32 *out, int width)
{
    kernels::swapRedBlueRow(activeKernels(), in, out, width);
}

// A row of pixels drawn over a row of ground pixels, from RGBA byte order when swap is set.
template<bool swap>
void overRow(const quint32 *in, quint32 *out, int width, const quint32 *ground)
{
    kernels::overGroundRow(activeKernels(), swap, in, out, width, ground);
}

// The board's pixels under a picture `width` wide at `at` on it: the rows of even and of odd squares.
struct GroundRows
{
    std::vector<quint32> even, odd;
    int square;
    int top;

    GroundRows(const Checkerboard &board, QPoint at, int width)
        : even(size_t(std::max(width, 0))), odd(even.size()), square(std::max(1, board.square)), top(at.y())
    {
        for (int x = 0; x < width; ++x) {
            const bool second = ((x + at.x()) / square) % 2 == 1;
            even[size_t(x)] = second ? board.second : board.first;
            odd[size_t(x)] = second ? board.first : board.second;
        }
    }

    const quint32 *under(int y) const { return ((y + top) / square) % 2 ? odd.data() : even.data(); }
};

// Reuses the target's memory when it is free and of the size.
void prepareTarget(const QImage &source, QImage::Format format, QImage &target)
{
    if (target.size() == source.size() && target.isDetached()
        && (target.format() == QImage::Format_ARGB32_Premultiplied
            || target.format() == QImage::Format_RGB32)) {
        target.reinterpretAsFormat(format);
        return;
    }
    target = QImage(source.size(), format);
}

} // namespace

void convertForDrawing(const QImage &source, QImage &target)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || source.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Shares the pixels when they are in the format already.
        target = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    prepareTarget(source, QImage::Format_ARGB32_Premultiplied, target);
    if (target.isNull())
        return;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // One pass of a few megabytes on the painting thread: the pool's threads would only hand the
    // freshly written lines from their caches to this one.
    for (int y = 0; y < source.height(); ++y)
        swapRow(reinterpret_cast<const quint32 *>(source.constScanLine(y)),
                reinterpret_cast<quint32 *>(bits + y * stride), source.width());
}

void convertForDrawingOver(const QImage &source, QRgb background, QImage &target)
{
    convertForDrawingOver(source, Checkerboard { background, background, 1 }, QPoint(0, 0), target);
}

void drawOver(QImage &pixels, QRgb background)
{
    drawOver(pixels, Checkerboard { background, background, 1 }, QPoint(0, 0));
}

void convertForDrawingOver(const QImage &source, const Checkerboard &board, QPoint at, QImage &target)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || source.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Writing detaches the converted image from the source it may share.
        QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        drawOver(converted, board, at);
        target = converted;
        return;
    }
    prepareTarget(source, QImage::Format_RGB32, target);
    if (target.isNull())
        return;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const GroundRows ground(board, at, source.width());
    for (int y = 0; y < source.height(); ++y)
        overRow<true>(reinterpret_cast<const quint32 *>(source.constScanLine(y)),
                      reinterpret_cast<quint32 *>(bits + y * stride), source.width(), ground.under(y));
}

void drawOver(QImage &pixels, const Checkerboard &board, QPoint at)
{
    if (pixels.isNull() || pixels.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    uchar *bits = pixels.bits();
    const qsizetype stride = pixels.bytesPerLine();
    const GroundRows ground(board, at, pixels.width());
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(bits + y * stride);
        overRow<false>(row, row, pixels.width(), ground.under(y));
    }
    pixels.reinterpretAsFormat(QImage::Format_RGB32);
}

} // namespace lustrava

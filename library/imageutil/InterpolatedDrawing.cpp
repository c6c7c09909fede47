/*
 * Resamples an image into a rectangle of the current drawing context on the CPU for the None, Low
 * and Medium qualities, and hands other qualities to the image's own drawing. The destination's
 * pixel grid drives the work: each pixel centre is mapped back to a point in the source bitmap,
 * and a sampler reads the colour there. One bilinear sampler serves both the raw bytes and the
 * block averages, since both offer the same width, height and at. The finished patch goes to the
 * context in one call.
 */
#include "InterpolatedDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lustrava {

namespace {

// The source's premultiplied pixels (rows top first), read in place.
struct BytePixels
{
    // Held by reference, so the image must outlive this view.
    const QImage &image;
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    const uchar *at(int x, int y) const { return image.constScanLine(y) + size_t(x) * 4; }
};

// Block averages of the source, kept as floats so that the bilinear step rounds only once.
struct BlockPixels
{
    int w = 0;
    int h = 0;
    // Row after row, four floats per block, w * h * 4 in all.
    std::vector<float> values;
    int width() const { return w; }
    int height() const { return h; }
    const float *at(int x, int y) const { return values.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

// Averages blocks of bx x by pixels; blocks cut off by the right or bottom edge average what they hold.
BlockPixels boxReduce(const QImage &image, int bx, int by)
{
    // Division rounding up, so bx and by must be at least 1: 10 pixels in blocks of 4 give 3
    // blocks, the last holding 2 columns.
    BlockPixels r { (image.width() + bx - 1) / bx, (image.height() + by - 1) / by, {} };
    r.values.resize(size_t(r.w) * size_t(r.h) * 4);
    // One row of blocks is summed at a time, so this buffer is cleared for each.
    std::vector<double> sums(size_t(r.w) * 4);
    for (int Y = 0; Y < r.h; ++Y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const int y1 = std::min(image.height(), (Y + 1) * by);
        for (int y = Y * by; y < y1; ++y) {
            const uchar *row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < 4; ++c)
                    sums[size_t(x / bx) * 4 + size_t(c)] += row[size_t(x) * 4 + size_t(c)];
        }
        for (int X = 0; X < r.w; ++X) {
            const int x1 = std::min(image.width(), (X + 1) * bx);
            // The pixels really in the block, fewer at the right and bottom edges; dividing by bx
            // * by would darken those.
            const double n = double(x1 - X * bx) * double(y1 - Y * by);
            for (int c = 0; c < 4; ++c)
                r.values[(size_t(Y) * size_t(r.w) + size_t(X)) * 4 + size_t(c)]
                    = float(sums[size_t(X) * 4 + size_t(c)] / n);
        }
    }
    return r;
}

// Bilinear at (u, v) in pixel units (centres at k + 0.5), edge pixels extended.
template<typename Pixels>
void bilinear(const Pixels &s, double u, double v, uchar *out)
{
    // For u = 2.25, x is 1.75: a quarter of pixel 1 and three quarters of pixel 2.
    const double x = u - 0.5, y = v - 0.5;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const float tx = float(x - fx0), ty = float(y - fy0);
    // Clamping comes after the weights are taken. At u = 0.2 the neighbours -1 and 0 both become
    // 0, which repeats the edge pixel.
    const int x0 = std::clamp(int(fx0), 0, s.width() - 1), x1 = std::clamp(int(fx0) + 1, 0, s.width() - 1);
    const int y0 = std::clamp(int(fy0), 0, s.height() - 1), y1 = std::clamp(int(fy0) + 1, 0, s.height() - 1);
    const auto *a = s.at(x0, y0), *b = s.at(x1, y0), *c = s.at(x0, y1), *d = s.at(x1, y1);
    for (int k = 0; k < 4; ++k) {
        const float top = float(a[k]) + (float(b[k]) - float(a[k])) * tx;
        const float bottom = float(c[k]) + (float(d[k]) - float(c[k])) * tx;
        out[k] = uchar(std::clamp(std::lround(top + (bottom - top) * ty), 0L, 255L));
    }
}

} // namespace

void drawImageInRect(const Image &image, const QRectF &dst, const QRectF &src, CompositingOperation op,
                     double fraction)
{
    GraphicsContext *context = GraphicsContext::current();
    const InterpolationQuality quality
        = context ? context->imageInterpolation() : InterpolationQuality::Default;
    // Without a context the quality is Default, so this branch returns and the code below can use
    // context unchecked.
    if (quality != InterpolationQuality::None && quality != InterpolationQuality::Low
        && quality != InterpolationQuality::Medium) {
        image.drawInRect(dst, src, op, fraction);
        return;
    }
    const QRectF to = dst.normalized();
    const QSizeF points = image.size();
    if (to.isEmpty() || points.isEmpty())
        return;
    const QRectF device = context->toDevice(to);
    const Bitmap bitmap
        = image.bitmapForDrawing(QSize(int(std::ceil(device.width())), int(std::ceil(device.height()))))
              .toResultLayout();
    if (bitmap.isNull())
        return;
    const int w = bitmap.width(), h = bitmap.height();
    // Bitmap pixels per point of the image: 200 pixels across 100 points give 2.
    const double sx = w / points.width(), sy = h / points.height();
    const QRectF from = src.isEmpty() ? QRectF(QPointF(0, 0), points) : src.normalized();
    // The source rectangle in the bitmap's pixels, y up, within the bitmap.
    const QRectF fromPixels = QRectF(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy)
                                  .intersected(QRectF(0, 0, w, h));
    if (fromPixels.isEmpty())
        return;
    // Only the pixels of the target that the destination touches are made.
    const QRect grid = device.intersected(QRectF(context->target().rect())).toAlignedRect();
    // Source pixels per destination pixel, above 1 when shrinking: 200 source pixels over a width
    // of 50 give 4.
    const double scaleX = from.width() * sx / to.width(), scaleY = from.height() * sy / to.height();
    if (grid.isEmpty() || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return;

    const QImage &pixels = bitmap.image();
    // Medium shrinks by the whole part of the factor with a box first.
    int bx = 1, by = 1;
    if (quality == InterpolationQuality::Medium) {
        // A factor of 2.7 gives blocks of 2 and leaves 1.35 to the bilinear step; enlarging floors
        // to 0 and is raised to 1, which means no blocks.
        bx = int(std::clamp(std::floor(scaleX), 1.0, double(w)));
        by = int(std::clamp(std::floor(scaleY), 1.0, double(h)));
    }
    const bool blocked = bx > 1 || by > 1;
    // Blocks are counted from the bitmap's top left corner, whatever src is, so sampling positions
    // need only be divided by bx and by.
    const BlockPixels blocks = blocked ? boxReduce(pixels, bx, by) : BlockPixels {};

    QImage patch = allocateResultImage(grid.width(), grid.height());
    if (patch.isNull())
        return;
    const int H = context->height();
    // The source point under each column's and each row's centre: x from the left, y down from the top.
    std::vector<double> columns(size_t(grid.width())), rows(size_t(grid.height()));
    std::vector<int> nearestRows(rows.size());
    std::vector<bool> columnInside(columns.size()), rowInside(rows.size());
    for (int i = 0; i < grid.width(); ++i) {
        // With from.x() 0, scaleX 4 and to.x() equal to grid.left(), column 0 gives 2, the middle
        // of source pixels 0 to 3.
        const double u = from.x() * sx + (grid.left() + i + 0.5 - to.x()) * scaleX;
        columns[size_t(i)] = u;
        // The half-open test gives a centre lying exactly on a border shared by two source
        // rectangles to just one of them.
        columnInside[size_t(i)] = u >= fromPixels.left() && u < fromPixels.right();
    }
    for (int j = 0; j < grid.height(); ++j) {
        // Grid rows count down while the rectangles have y up, hence the subtraction from H.
        const double up = from.y() * sy + (H - (grid.top() + j + 0.5) - to.y()) * scaleY;
        rows[size_t(j)] = h - up;
        // Taken from up, not from rows, because they differ on a pixel border: with h = 4 and up =
        // 2 this gives row 1, where flooring h - up would give 2.
        nearestRows[size_t(j)] = std::clamp(h - 1 - int(std::floor(up)), 0, h - 1);
        // With y up, top() is the smaller y and so the lower edge.
        rowInside[size_t(j)] = up >= fromPixels.top() && up < fromPixels.bottom();
    }
    const BytePixels bytes { pixels };
    for (int j = 0; j < grid.height(); ++j) {
        if (!rowInside[size_t(j)])
            continue;
        uchar *out = patch.scanLine(j);
        for (int i = 0; i < grid.width(); ++i) {
            if (!columnInside[size_t(i)])
                continue;
            uchar *pixel = out + size_t(i) * 4;
            if (quality == InterpolationQuality::None) {
                const int x = std::clamp(int(std::floor(columns[size_t(i)])), 0, w - 1);
                std::copy_n(pixels.constScanLine(nearestRows[size_t(j)]) + size_t(x) * 4, 4, pixel);
            } else if (blocked) {
                // Converts to block units: with bx = 3, u = 4.5 becomes 1.5, the centre of block
                // 1.
                bilinear(blocks, columns[size_t(i)] / bx, rows[size_t(j)] / by, pixel);
            } else {
                bilinear(bytes, columns[size_t(i)], rows[size_t(j)], pixel);
            }
        }
    }

    // The loops store plain resampled pixels; op and fraction come in only here.
    context->drawPatch(grid.topLeft(), patch, op, fraction, device);
}

} // namespace lustrava

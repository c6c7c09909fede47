#include "InterpolatedDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lustrava {

namespace {

// Premultiplied RGBA samples as floats, rows top first.
struct Samples
{
    int width = 0;
    int height = 0;
    std::vector<float> values;
    const float *at(int x, int y) const
    {
        return values.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

Samples samplesOf(const QImage &image)
{
    Samples s { image.width(), image.height(), {} };
    s.values.resize(size_t(s.width) * size_t(s.height) * 4);
    for (int y = 0; y < s.height; ++y) {
        const uchar *row = image.constScanLine(y);
        std::copy(row, row + size_t(s.width) * 4,
                  s.values.begin() + ptrdiff_t(size_t(y) * size_t(s.width) * 4));
    }
    return s;
}

// Averages blocks of bx x by pixels; blocks cut off by the right or bottom edge average what they hold.
Samples boxReduce(const Samples &s, int bx, int by)
{
    Samples r { (s.width + bx - 1) / bx, (s.height + by - 1) / by, {} };
    r.values.assign(size_t(r.width) * size_t(r.height) * 4, 0.0f);
    for (int Y = 0; Y < r.height; ++Y) {
        for (int X = 0; X < r.width; ++X) {
            double sum[4] = { 0, 0, 0, 0 };
            const int x1 = std::min(s.width, (X + 1) * bx), y1 = std::min(s.height, (Y + 1) * by);
            for (int y = Y * by; y < y1; ++y)
                for (int x = X * bx; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += s.at(x, y)[c];
            const double n = double(x1 - X * bx) * double(y1 - Y * by);
            float *out = r.values.data() + (size_t(Y) * size_t(r.width) + size_t(X)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = float(sum[c] / n);
        }
    }
    return r;
}

// Bilinear at (u, v) in pixel units (centres at k + 0.5), edge pixels extended.
void bilinear(const Samples &s, double u, double v, uchar *out)
{
    const double x = u - 0.5, y = v - 0.5;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const float tx = float(x - fx0), ty = float(y - fy0);
    const int x0 = std::clamp(int(fx0), 0, s.width - 1), x1 = std::clamp(int(fx0) + 1, 0, s.width - 1);
    const int y0 = std::clamp(int(fy0), 0, s.height - 1), y1 = std::clamp(int(fy0) + 1, 0, s.height - 1);
    const float *a = s.at(x0, y0), *b = s.at(x1, y0), *c = s.at(x0, y1), *d = s.at(x1, y1);
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx, bottom = c[k] + (d[k] - c[k]) * tx;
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
    const double sx = w / points.width(), sy = h / points.height();
    const QRectF from = src.isEmpty() ? QRectF(QPointF(0, 0), points) : src.normalized();
    // The source rectangle in the bitmap's pixels, y up, within the bitmap.
    const QRectF fromPixels = QRectF(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy)
                                  .intersected(QRectF(0, 0, w, h));
    if (fromPixels.isEmpty())
        return;
    const QRect grid = device.toAlignedRect().intersected(context->target().rect());
    if (grid.isEmpty())
        return;
    const double scaleX = from.width() * sx / to.width(), scaleY = from.height() * sy / to.height();

    Samples samples = samplesOf(bitmap.image());
    int bx = 1, by = 1;
    if (quality == InterpolationQuality::Medium) {
        bx = std::clamp(int(std::floor(scaleX)), 1, w);
        by = std::clamp(int(std::floor(scaleY)), 1, h);
        if (bx > 1 || by > 1)
            samples = boxReduce(samples, bx, by);
    }

    QImage patch = allocateResultImage(grid.width(), grid.height());
    if (patch.isNull())
        return;
    const int H = context->height();
    // The source point under each column's and each row's centre: x from the left, y down from the top.
    std::vector<double> columns(size_t(grid.width())), rows(size_t(grid.height()));
    std::vector<int> nearestRows(rows.size());
    std::vector<bool> columnInside(columns.size()), rowInside(rows.size());
    for (int i = 0; i < grid.width(); ++i) {
        const double u = from.x() * sx + (grid.left() + i + 0.5 - to.x()) * scaleX;
        columns[size_t(i)] = u;
        columnInside[size_t(i)] = u >= fromPixels.left() && u < fromPixels.right();
    }
    for (int j = 0; j < grid.height(); ++j) {
        const double up = from.y() * sy + (H - (grid.top() + j + 0.5) - to.y()) * scaleY;
        rows[size_t(j)] = h - up;
        nearestRows[size_t(j)] = std::clamp(h - 1 - int(std::floor(up)), 0, h - 1);
        rowInside[size_t(j)] = up >= fromPixels.top() && up < fromPixels.bottom();
    }
    const QImage pixels = bitmap.image();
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
            } else {
                bilinear(samples, columns[size_t(i)] / bx, rows[size_t(j)] / by, pixel);
            }
        }
    }

    QPainter &painter = context->painter();
    painter.save();
    painter.setCompositionMode(compositionModeFor(op));
    painter.setOpacity(std::clamp(fraction, 0.0, 1.0));
    if (op == CompositingOperation::Copy)
        painter.setClipRect(device, Qt::IntersectClip);
    painter.drawImage(grid.topLeft(), patch);
    painter.restore();
}

} // namespace lustrava

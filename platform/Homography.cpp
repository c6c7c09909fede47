#include "Homography.h"

#include <algorithm>
#include <cmath>

namespace lustrava {

Homography Homography::fromAffine(const QTransform &t)
{
    // QTransform maps x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    return { { t.m11(), t.m21(), t.dx(), t.m12(), t.m22(), t.dy(), 0, 0, 1 } };
}

Homography Homography::after(const Homography &o) const
{
    Homography r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += m[row * 3 + k] * o.m[k * 3 + col];
            r.m[row * 3 + col] = sum;
        }
    }
    return r;
}

std::optional<Homography> Homography::inverted() const
{
    const auto &a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    Homography r;
    r.m = { c00 / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
            c01 / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
            c02 / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det };
    if (isAffine()) {
        // Keep affine inverses exactly affine so the fast paths recognise them.
        r.m[6] = 0;
        r.m[7] = 0;
        r.m[8] = 1;
    }
    return r;
}

QPointF Homography::map(QPointF p) const
{
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    return { (m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w };
}

QRectF Homography::mapBoundingBox(const QRectF &rect) const
{
    const QPointF corners[4]
        = { map(rect.topLeft()), map(rect.topRight()), map(rect.bottomLeft()), map(rect.bottomRight()) };
    double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
    for (const QPointF &c : corners) {
        if (!std::isfinite(c.x()) || !std::isfinite(c.y()))
            return {};
        x0 = std::min(x0, c.x());
        x1 = std::max(x1, c.x());
        y0 = std::min(y0, c.y());
        y1 = std::max(y1, c.y());
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::optional<Homography> Homography::rectToQuad(const QRectF &rect, QPointF tl, QPointF tr, QPointF bl,
                                                 QPointF br)
{
    // Unit square (0,0) (1,0) (1,1) (0,1) onto bl, br, tr, tl (y up: the rectangle's bottom is at y()).
    const double x0 = bl.x(), y0 = bl.y(), x1 = br.x(), y1 = br.y();
    const double x2 = tr.x(), y2 = tr.y(), x3 = tl.x(), y3 = tl.y();
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    Homography square;
    if (sx == 0 && sy == 0) {
        square.m = { x1 - x0, x3 - x0, x0, y1 - y0, y3 - y0, y0, 0, 0, 1 };
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0)
            return std::nullopt;
        const double g = (sx * dy2 - dx2 * sy) / det;
        const double h = (dx1 * sy - sx * dy1) / det;
        square.m
            = { x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1 };
    }
    const double W = rect.width(), H = rect.height();
    if (W == 0 || H == 0)
        return std::nullopt;
    // rect -> unit square, then the square -> quad: the square's columns divided by the rectangle's
    // sides, not multiplied by reciprocals, so the corners land on the points as nearly as doubles can.
    const double u0 = rect.x(), v0 = rect.y();
    Homography r;
    for (int row = 0; row < 3; ++row) {
        const double a = square.m[row * 3], b = square.m[row * 3 + 1], c = square.m[row * 3 + 2];
        r.m[row * 3] = a / W;
        r.m[row * 3 + 1] = b / H;
        r.m[row * 3 + 2] = c - a * u0 / W - b * v0 / H;
    }
    return r;
}

} // namespace lustrava

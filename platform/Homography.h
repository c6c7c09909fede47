#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <optional>

namespace lustrava {

// A projective mapping of the plane, y up. Maps (x, y) to ((a x + b y + c) / w, (d x + e y + f) / w)
// with w = g x + h y + i. Affine mappings have g = h = 0 and i = 1.
struct Homography
{
    std::array<double, 9> m { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

    static Homography identity() { return {}; }
    static Homography fromAffine(const QTransform &t);
    static Homography scale(double sx, double sy) { return { { sx, 0, 0, 0, sy, 0, 0, 0, 1 } }; }
    static Homography translate(double dx, double dy) { return { { 1, 0, dx, 0, 1, dy, 0, 0, 1 } }; }
    // The mapping that carries the unit-free rectangle's corners onto the four points.
    static std::optional<Homography> rectToQuad(const QRectF &rect, QPointF topLeft, QPointF topRight,
                                                QPointF bottomLeft, QPointF bottomRight);

    // this after other: first apply other, then this.
    Homography after(const Homography &other) const;
    std::optional<Homography> inverted() const;
    QPointF map(QPointF p) const;
    bool isAffine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
    // Scales and translates each axis separately (no rotation, shear or perspective).
    bool isAxisAligned() const { return isAffine() && m[1] == 0 && m[3] == 0; }
    // The bounding box of a rectangle's image; empty when a corner goes to infinity.
    QRectF mapBoundingBox(const QRectF &rect) const;
};

} // namespace lustrava

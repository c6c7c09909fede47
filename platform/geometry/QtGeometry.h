#pragma once

#include "Geometry.h"

#include <QRectF>
#include <QSizeF>

// Between the geometry records and Qt's. Both are y-up here: the drawing context takes y-up rectangles.

namespace lustrava {

inline QRectF toQRectF(const CGRect &r)
{
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

inline QSizeF toQSizeF(const CGSize &s)
{
    return QSizeF(s.width, s.height);
}

inline CGSize toCGSize(const QSizeF &s)
{
    return { s.width(), s.height() };
}

inline CGRect toCGRect(const QRectF &r)
{
    return CGRectMake(r.x(), r.y(), r.width(), r.height());
}

} // namespace lustrava

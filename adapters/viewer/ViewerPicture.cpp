/*
 * Derives the shown bitmap from a base and an angle. Rotations add up in the angle and start from
 * the same base, so repeated turns do not blur it further. Crops and strokes refer to shown
 * pixels, so they bake the rotation into the base first.
 */
#include "ViewerPicture.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace lustrava {

Bitmap rotatedBitmap(const Bitmap &bitmap, double degrees)
{
    if (bitmap.isNull())
        return {};
    // Keeps the sign: 450 becomes 90, and -90 stays.
    const double turn = std::fmod(degrees, 360.0);
    if (turn == 0)
        return bitmap;
    // Quarter turns are exact in Qt; anything else is resampled smoothly.
    const QImage rotated
        = bitmap.toResultLayout().image().transformed(QTransform().rotate(turn), Qt::SmoothTransformation);
    return Bitmap(rotated).toResultLayout();
}

void ViewerPicture::reset(const Bitmap &bitmap)
{
    m_base = bitmap;
    m_angle = 0;
    update();
}

void ViewerPicture::update()
{
    m_shown = m_angle == 0 ? m_base : rotatedBitmap(m_base, m_angle);
    ++m_generation;
}

void ViewerPicture::bake()
{
    if (m_angle == 0)
        return;
    m_base = m_shown;
    m_angle = 0;
}

bool ViewerPicture::crop(const QRectF &rect)
{
    if (m_shown.isNull())
        return false;
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    const QRectF kept = rect.normalized().intersected(bounds);
    // Whole pixels only: a crop edge inside a pixel keeps that pixel.
    const int left = int(std::floor(kept.left())), top = int(std::floor(kept.top()));
    // A span from 10.2 to 19.5 keeps columns 10 to 19.
    const QRect pixels(left, top, int(std::ceil(kept.right())) - left, int(std::ceil(kept.bottom())) - top);
    if (kept.isEmpty() || pixels.isEmpty())
        return false;
    // Only after the checks, so a refused crop leaves the angle adjustable.
    bake();
    m_base = Bitmap(m_base.image().copy(pixels));
    update();
    return true;
}

void ViewerPicture::rotateBy(double degrees)
{
    if (m_shown.isNull() || !std::isfinite(degrees) || degrees == 0)
        return;
    // 350 and 20 more give 10.
    m_angle = std::fmod(m_angle + degrees, 360.0);
    update();
}

void ViewerPicture::addStroke(const QPolygonF &points, const QColor &color, double width)
{
    if (m_shown.isNull() || points.isEmpty())
        return;
    bake();
    QImage canvas = m_base.toResultLayout().image().copy();
    {
        // The inner block ends the painter before the canvas becomes the new base.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (points.size() == 1)
            painter.drawPoint(points.front());
        else
            painter.drawPolyline(points);
    }
    m_base = Bitmap(canvas);
    update();
}

} // namespace lustrava

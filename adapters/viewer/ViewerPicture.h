#pragma once

#include "platform/Bitmap.h"

#include <QColor>
#include <QPolygonF>
#include <QRectF>

namespace lustrava {

// The picture an image viewer shows, with the edits its tools made: crops, a rotation and strokes.
// The rotation is kept as an angle over an unrotated base until another edit needs the rotated
// pixels, so turning the picture again and again resamples it only once.
class ViewerPicture
{
public:
    void reset(const Bitmap &bitmap);

    bool isNull() const { return m_shown.isNull(); }
    // The picture with every edit; the very bitmap that was set when nothing was edited.
    const Bitmap &shown() const { return m_shown; }
    QSize size() const { return m_shown.image().size(); }
    // Changes whenever the shown pixels do.
    quint64 generation() const { return m_generation; }

    // Keeps the part of the shown picture inside rect (pixels, y down). False, and no change,
    // when the rectangle holds no whole pixel of the picture.
    bool crop(const QRectF &rect);
    // Turns the shown picture clockwise about its centre; the canvas grows to hold the corners.
    void rotateBy(double degrees);
    double rotation() const { return m_angle; }
    // A freehand stroke through the points (shown pixels), drawn over the picture.
    void addStroke(const QPolygonF &points, const QColor &color, double width);

private:
    void bake();
    void update();

    Bitmap m_base;
    double m_angle = 0;
    Bitmap m_shown;
    quint64 m_generation = 0;
};

// The bitmap turned clockwise by degrees about its centre, on a transparent canvas that holds it all.
Bitmap rotatedBitmap(const Bitmap &bitmap, double degrees);

} // namespace lustrava

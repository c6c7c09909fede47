#pragma once

#include "Bitmap.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace lustrava {

enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

// The current drawing context: a stack of painters over images, drawing in y-up coordinates with the
// origin at the bottom-left. Image::lockFocus pushes one, unlockFocus pops it.
class GraphicsContext
{
public:
    explicit GraphicsContext(QImage *target);
    ~GraphicsContext();

    static GraphicsContext *current();
    static void push(std::unique_ptr<GraphicsContext> context);
    static std::unique_ptr<GraphicsContext> pop();

    QPainter &painter() { return m_painter; }
    QImage &target() { return *m_target; }
    int height() const { return m_target->height(); }

    void setImageInterpolation(InterpolationQuality quality) { m_interpolation = quality; }
    InterpolationQuality imageInterpolation() const { return m_interpolation; }

    // A y-up rectangle in the target's pixel rows (y down).
    QRectF toDevice(const QRectF &rect) const;

private:
    QImage *m_target;
    QPainter m_painter;
    InterpolationQuality m_interpolation = InterpolationQuality::Default;
};

} // namespace lustrava

#pragma once

#include "Bitmap.h"
#include "Color.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace lustrava {

enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

enum class CompositingOperation {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    DestinationOver,
    DestinationIn,
    DestinationOut
};

QPainter::CompositionMode compositionModeFor(CompositingOperation op);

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
    void setShouldAntialias(bool on) { m_painter.setRenderHint(QPainter::Antialiasing, on); }

    // The colour that fillRect and strokeRect paint with; opaque black at first.
    void setColor(const Color &color) { m_color = color; }
    const Color &color() const { return m_color; }
    void fillRect(const QRectF &rect, CompositingOperation op = CompositingOperation::SourceOver);
    // Draws pixels already made for the device at topLeft with op and fraction (0..1) of their
    // opacity; a Copy stays inside device, the rectangle being drawn into.
    void drawPatch(QPoint topLeft, const QImage &patch, CompositingOperation op, double fraction,
                   const QRectF &device);
    // The rectangle's outline, the line centred on its border.
    void strokeRect(const QRectF &rect, double lineWidth = 1.0);
    // Narrows all later drawing to the rectangle, within any earlier clip.
    void clipRect(const QRectF &rect);
    // A copy of the pixels under the rectangle (whole pixels it touches, within the target); none when
    // it covers none.
    Bitmap capture(const QRectF &rect) const;

    // A y-up rectangle in the target's pixel rows (y down).
    QRectF toDevice(const QRectF &rect) const;

private:
    QImage *m_target;
    QPainter m_painter;
    InterpolationQuality m_interpolation = InterpolationQuality::Default;
    Color m_color = Color::black();
};

} // namespace lustrava

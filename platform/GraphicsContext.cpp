/*
 * Keeps a stack of drawing contexts for each thread and draws y-up rectangles through QPainter
 * onto an image whose rows run down. The stack owns what is pushed; current() only lends the top
 * one, and pop() hands ownership back. Rectangles pass through toDevice before they reach the
 * painter, except in drawPatch, whose arguments are already in device rows.
 */
#include "GraphicsContext.h"

#include <algorithm>

#include <vector>

namespace lustrava {

namespace {

std::vector<std::unique_ptr<GraphicsContext>> &stack()
{
    // A context pushed on one thread is not current on another. Holding pointers keeps a context's
    // address fixed when the vector grows.
    thread_local std::vector<std::unique_ptr<GraphicsContext>> contexts;
    return contexts;
}

} // namespace

QPainter::CompositionMode compositionModeFor(CompositingOperation op)
{
    switch (op) {
    case CompositingOperation::Clear:
        return QPainter::CompositionMode_Clear;
    case CompositingOperation::Copy:
        return QPainter::CompositionMode_Source;
    case CompositingOperation::SourceIn:
        return QPainter::CompositionMode_SourceIn;
    case CompositingOperation::SourceOut:
        return QPainter::CompositionMode_SourceOut;
    case CompositingOperation::DestinationOver:
        return QPainter::CompositionMode_DestinationOver;
    case CompositingOperation::DestinationIn:
        return QPainter::CompositionMode_DestinationIn;
    case CompositingOperation::DestinationOut:
        return QPainter::CompositionMode_DestinationOut;
    // Shares the final return, which also serves a value outside the enum.
    case CompositingOperation::SourceOver:
        break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The image is not owned and must outlive the context, whose painter stays open on it until
// destruction.
GraphicsContext::GraphicsContext(QImage *target) : m_target(target), m_painter(target)
{
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

GraphicsContext::~GraphicsContext() = default;

GraphicsContext *GraphicsContext::current()
{
    return stack().empty() ? nullptr : stack().back().get();
}

void GraphicsContext::push(std::unique_ptr<GraphicsContext> context)
{
    stack().push_back(std::move(context));
}

std::unique_ptr<GraphicsContext> GraphicsContext::pop()
{
    if (stack().empty())
        return nullptr;
    auto top = std::move(stack().back());
    stack().pop_back();
    return top;
}

void GraphicsContext::fillRect(const QRectF &rect, CompositingOperation op)
{
    // Saving and restoring keeps op from leaking into later drawing.
    m_painter.save();
    m_painter.setCompositionMode(compositionModeFor(op));
    m_painter.fillRect(toDevice(rect), m_color.toQColor());
    m_painter.restore();
}

void GraphicsContext::strokeRect(const QRectF &rect, double lineWidth)
{
    m_painter.save();
    QPen pen(m_color.toQColor(), lineWidth);
    // Mitred joins keep the corners square.
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(toDevice(rect));
    m_painter.restore();
}

void GraphicsContext::clipRect(const QRectF &rect)
{
    // Not wrapped in save and restore, so the clip lasts; a caller lifts it by bracketing the call
    // with painter().save() and restore().
    m_painter.setClipRect(toDevice(rect), Qt::IntersectClip);
}

Bitmap GraphicsContext::capture(const QRectF &rect) const
{
    const QRect pixels = toDevice(rect).toAlignedRect() & m_target->rect();
    // QImage::copy takes a null rectangle to mean the whole image, so an empty overlap must stop
    // here.
    if (pixels.isEmpty())
        return {};
    return Bitmap(m_target->copy(pixels));
}

QRectF GraphicsContext::toDevice(const QRectF &rect) const
{
    const QRectF r = rect.normalized();
    // In an image 100 high, y = 10 with height 20 starts at row 100 - 10 - 20 = 70. The sum needs
    // y() to be the lower edge, hence normalized() first.
    return QRectF(r.x(), m_target->height() - r.y() - r.height(), r.width(), r.height());
}

void GraphicsContext::drawPatch(QPoint topLeft, const QImage &patch, CompositingOperation op, double fraction,
                                const QRectF &device)
{
    m_painter.save();
    m_painter.setCompositionMode(compositionModeFor(op));
    m_painter.setOpacity(std::clamp(fraction, 0.0, 1.0));
    // Copy replaces pixels even where the patch is transparent, so any part of the patch beyond
    // device would erase its surroundings.
    if (op == CompositingOperation::Copy)
        m_painter.setClipRect(device, Qt::IntersectClip);
    m_painter.drawImage(topLeft, patch);
    m_painter.restore();
}

} // namespace lustrava

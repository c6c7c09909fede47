#include "GraphicsContext.h"

#include <vector>

namespace lustrava {

namespace {

std::vector<std::unique_ptr<GraphicsContext>> &stack()
{
    thread_local std::vector<std::unique_ptr<GraphicsContext>> contexts;
    return contexts;
}

} // namespace

GraphicsContext::GraphicsContext(QImage *target)
    : m_target(target)
    , m_painter(target)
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

QRectF GraphicsContext::toDevice(const QRectF &rect) const
{
    const QRectF r = rect.normalized();
    return QRectF(r.x(), m_target->height() - r.y() - r.height(), r.width(), r.height());
}

} // namespace lustrava

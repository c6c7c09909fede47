#include "Drawing.h"

#include <climits>
#include <cmath>
#include <exception>

namespace lustrava {

std::optional<QString> drawIntoImage(Image &image, const std::function<void(GraphicsContext &)> &draw)
{
    const QSizeF size = image.size();
    const double w = size.width(), h = size.height();
    if (!(w > 0 && h > 0))
        return QStringLiteral("the image of %1 x %2 points has no area").arg(w).arg(h);
    if (!(std::ceil(w) * std::ceil(h) <= double(maxCanvasPixels)))
        return QStringLiteral("the image of %1 x %2 points is too large to draw into").arg(w).arg(h);
    try {
        image.lockFocus();
        GraphicsContext *context = GraphicsContext::current();
        if (!context || context->target().isNull()) {
            image.unlockFocus();
            return QStringLiteral("the pixels of the %1 x %2 point image could not be made").arg(w).arg(h);
        }
        try {
            draw(*context);
        } catch (...) {
            image.unlockFocus();
            throw;
        }
        image.unlockFocus();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return std::nullopt;
}

void drawRepresentation(const ImageRep &rep, const QRectF &rect)
{
    ImageRef single = Image::init();
    single->addRepresentation(rep);
    single->drawInRect(rect);
}

InterpolationQuality interpolationFromCode(uint64_t code)
{
    return InterpolationQuality(int(std::min<uint64_t>(code, INT_MAX)));
}

} // namespace lustrava

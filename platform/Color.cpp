/*
 * Converts colours to and from QColor and packs them into premultiplied pixels.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lustrava {

Color Color::fromQColor(const QColor &color)
{
    if (!color.isValid())
        return clear();
    const QColor rgb = color.toRgb();
    return { rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF() };
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

quint32 Color::premultipliedPixel() const
{
    auto unit = [](double v) {
        // NaN and both infinities become 0; clamp alone would let NaN reach lround.
        return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    };
    const double a = unit(alpha);
    // Red at alpha 0.5 gives bytes 128, 0, 0, 128, as 127.5 rounds up.
    const uchar bytes[4]
        = { uchar(std::lround(unit(red) * a * 255)), uchar(std::lround(unit(green) * a * 255)),
            uchar(std::lround(unit(blue) * a * 255)), uchar(std::lround(a * 255)) };
    quint32 pixel;
    // Copying bytes keeps red first in memory whatever the endianness.
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

} // namespace lustrava

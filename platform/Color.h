#pragma once

#include <QColor>

namespace lustrava {

// A colour as four device-RGB components from 0 to 1, straight (not premultiplied) alpha.
struct Color
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color black() { return { 0, 0, 0, 1 }; }
    static Color clear() { return { 0, 0, 0, 0 }; }
    static Color fromQColor(const QColor &color);
    QColor toQColor() const;
    // One premultiplied RGBA8888 pixel of this colour, components clamped to 0..1.
    quint32 premultipliedPixel() const;

    bool operator==(const Color &) const = default;
};

} // namespace lustrava

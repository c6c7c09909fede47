#pragma once

#include "Pictures.h"

#include "platform/Image.h"

#include <QColor>
#include <QImage>

namespace lustrava::testing {

// A result-layout picture split into two colours: left and right halves, or top and bottom ones.
inline ImageRef twoColourImage(int w, int h, QRgb first, QRgb second, bool vertical)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (vertical ? y < h / 2 : x < w / 2) ? first : second);
    return Image::initWithBitmap(Bitmap(image));
}

inline ImageRef solidImage(int w, int h, uchar r, uchar g, uchar b, uchar a = 255)
{
    return Image::initWithBitmap(solidBitmap(w, h, r, g, b, a));
}

// The pixels an image shows now, in the result layout.
inline QImage pixelsOf(const Image &image)
{
    const ImageRep *rep = image.bestRepresentation();
    return rep ? rep->bitmap.toResultLayout().image() : QImage();
}

// Pixel (x, row) of a result-layout image as r, g, b, a.
struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba &) const = default;
};

inline Rgba at(const QImage &image, int x, int row)
{
    const uchar *p = image.constScanLine(row) + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

inline void PrintTo(const Rgba &c, std::ostream *os)
{
    *os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

const Rgba clearPixel { 0, 0, 0, 0 };
const Rgba redPixel { 255, 0, 0, 255 };
const Rgba bluePixel { 0, 0, 255, 255 };

} // namespace lustrava::testing

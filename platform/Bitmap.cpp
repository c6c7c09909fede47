#include "Bitmap.h"

#include <cstdlib>
#include <cstring>

namespace lustrava {

Bitmap::Bitmap(QImage image)
    : m_image(std::move(image))
{
}

int Bitmap::bitsPerComponent() const
{
    switch (m_image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return 16;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return 32;
    default:
        return 8;
    }
}

AlphaInfo Bitmap::alphaInfo() const
{
    switch (m_image.format()) {
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64_Premultiplied:
        return AlphaInfo::PremultipliedLast;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA64:
        return AlphaInfo::Last;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBX64:
        return AlphaInfo::NoneSkipLast;
    case QImage::Format_Alpha8:
        return AlphaInfo::Only;
    case QImage::Format_ARGB32_Premultiplied:
        return AlphaInfo::PremultipliedFirst;
    case QImage::Format_ARGB32:
        return AlphaInfo::First;
    case QImage::Format_RGB32:
        return AlphaInfo::NoneSkipFirst;
    default:
        return AlphaInfo::None;
    }
}

ColorModel Bitmap::colorSpace() const
{
    switch (m_image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return ColorModel::Gray;
    case QImage::Format_Invalid:
    case QImage::Format_Alpha8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return ColorModel::Other;
    default:
        return ColorModel::DeviceRGB;
    }
}

QByteArray Bitmap::copyData() const
{
    if (isNull())
        return {};
    return QByteArray(reinterpret_cast<const char *>(m_image.constBits()), m_image.sizeInBytes());
}

Bitmap Bitmap::toResultLayout() const
{
    if (isNull() || isResultLayout())
        return *this;
    QImage converted = m_image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull())
        return {};
    return Bitmap(std::move(converted));
}

QImage allocateResultImage(int width, int height)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > maxCanvasPixels)
        return {};
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // calloc hands out zeroed pages without touching them first, which a fresh canvas wants anyway.
    void *memory = std::calloc(bytes, 1);
    if (!memory)
        return {};
    QImage image(static_cast<uchar *>(memory), width, height, qsizetype(width) * 4,
                 QImage::Format_RGBA8888_Premultiplied, [](void *p) { std::free(p); }, memory);
    if (image.isNull())
        std::free(memory);
    return image;
}

} // namespace lustrava

/*
 * Turns a colour into "#RRGGBB" text and scales pictures, either to an exact size or to a height
 * with the proportions kept.
 */
#include "ViewerControls.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>

namespace lustrava {

namespace {

int channel(double component)
{
    // 0.5 gives 127.5 and so 127, or 7F. The inner clamp comes before the cast because converting
    // a float outside the range of int is undefined.
    const float scaled = float(component) * 255.0f;
    if (!std::isfinite(scaled))
        return 0;
    // Truncated toward zero; the clamp only matters for components the colour panel never gives.
    return std::clamp(int(std::clamp(scaled, -1.0f, 256.0f)), 0, 255);
}

bool drawable(QImage::Format format)
{
    return format != QImage::Format_Invalid && format != QImage::Format_Indexed8
        && format != QImage::Format_Mono && format != QImage::Format_MonoLSB;
}

} // namespace

QString backgroundColorString(const Color &color)
{
    // Red 0.5, green 0 and blue 1 give "#7F 0FF", and the loop makes it "#7F00FF".
    QString text = QString::asprintf("#%2X", channel(color.red))
        + QString::asprintf("%2X", channel(color.green)) + QString::asprintf("%2X", channel(color.blue));
    // "%2X" pads a single digit with a blank.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            text[i] = QLatin1Char('0');
    }
    return text;
}

Bitmap resizeCGImage(const Bitmap &image, int toWidth, int andHeight)
{
    if (image.isNull() || toWidth <= 0 || andHeight <= 0 || qint64(toWidth) * andHeight > maxCanvasPixels)
        return {};
    const QImage &source = image.image();
    if (!drawable(source.format()))
        return {};
    QImage resized(toWidth, andHeight, source.format());
    if (resized.isNull())
        return {};
    resized.setColorSpace(source.colorSpace());
    // A new QImage has undefined pixels, which would show through wherever the source is
    // transparent.
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, toWidth, andHeight), source);
    // The painter has to let go of the image before it is moved out.
    painter.end();
    return Bitmap(std::move(resized));
}

Bitmap resizeCGImage(const Bitmap &image, int toHeight)
{
    if (image.isNull())
        return {};
    // A 300 by 200 picture at height 100 becomes 150 wide. A width below 1, NaN or one too large
    // for int gives a null bitmap.
    const float width = float(image.width()) * (float(toHeight) / float(image.height()));
    if (!(width >= 1.0f && width < 2147483520.0f))
        return {};
    return resizeCGImage(image, int(width), toHeight);
}

} // namespace lustrava

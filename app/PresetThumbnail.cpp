/*
 * Makes the presets' sample pictures: thumbnailPicture shrinks the current picture, and
 * presetThumbnail runs that small copy through the compositor with a preset's values.
 */
#include "PresetThumbnail.h"

#include "platform/Image.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"
#include "render/ReflectionEnvironment.h"

#include <QPainter>

namespace lustrava {

QImage presetThumbnail(const Bitmap &smallPicture, const Preset &preset, int side)
{
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (smallPicture.isNull())
        return square;
    const Bitmap composite = reflectedImage(smallPicture, presetEnvironment(preset));
    if (composite.isNull())
        return square;
    const QImage fitted = composite.image().scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    // Centres the fitted composite: with a side of 40, one of 40 x 30 is drawn at (0, 5).
    painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    return square;
}

Bitmap thumbnailPicture(const Image &picture, int side)
{
    const QSizeF fitted = FitSizeInRect(picture.size(), QRectF(0, 0, side, side));
    // An empty fitted size ends in a null Bitmap, which presetThumbnail turns into a transparent
    // square.
    const ImageRef small = fitted.isEmpty() ? nullptr : imageByScalingProportionallyToSize(picture, fitted);
    return small ? getCGImageRef(*small) : Bitmap();
}

} // namespace lustrava

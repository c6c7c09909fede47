/*
 * Turns a resource name into a bitmap, and looks for a bitmap form of an image that may hold
 * several representations. The first goes from name to path to decoded picture and returns an
 * empty result at the first failing step; the second prefers a bitmap that already exists over
 * drawing one.
 */
#include "ImageAccess.h"

#include "Drawing.h"

#include "platform/PictureIO.h"

namespace lustrava {

Bitmap CreateImageFromResource(const QString &fileName)
{
    // The last extension goes; a leading dot starts a name, not an extension.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Without a slash the index is -1, so ".png" (dot 0) has no extension, while "a/b.png" (slash
    // 1, dot 3) has one.
    const bool hasExtension = dot > slash + 1;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString type = hasExtension ? fileName.mid(dot + 1) : QString();
    const QString path = Image::pathForResource(base, type);
    if (path.isEmpty())
        return {};
    Result<QImage> read = PictureIO::readFile(path);
    if (!read.ok())
        return {};
    return Bitmap(read.value());
}

std::optional<ImageRep> BitmapRepresentationOfImage(const Image &image)
{
    for (const ImageRep &rep : image.representations()) {
        if (!rep.bitmap.isNull())
            return rep;
    }
    const QSizeF size = image.size();
    ImageRef canvas = Image::initWithSize(size);
    Bitmap captured;
    const auto failure = drawIntoImage(*canvas, [&](GraphicsContext &context) {
        image.drawInRect(QRectF(QPointF(0, 0), size));
        captured = context.capture(QRectF(QPointF(0, 0), size));
    });
    if (failure || captured.isNull())
        return std::nullopt;
    return ImageRep(captured, size);
}

} // namespace lustrava

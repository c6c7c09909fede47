#include "CarriedPicture.h"

#include "platform/PictureIO.h"
#include "render/JobBudget.h"

#include <QMimeData>
#include <QStringList>

namespace lustrava::CarriedPicture {

namespace {

const QString decodedImageType = QStringLiteral("application/x-qt-image");

// The types whose bytes are worth reading, in the order they are tried: those Lustrava reads, then
// any other image type (its bytes may well be one of ours under another name), then the bytes Qt
// would decode for application/x-qt-image.
QStringList encodedTypes(const QMimeData &data)
{
    QStringList types;
    for (const char *type : { "image/png", "image/tiff", "image/jpeg", "image/bmp", "image/jp2", "image/webp",
                              "image/vnd.adobe.photoshop" }) {
        if (data.hasFormat(QLatin1String(type)))
            types << QLatin1String(type);
    }
    for (const QString &type : data.formats()) {
        if (type.startsWith(QLatin1String("image/")) && !types.contains(type))
            types << type;
    }
    types << decodedImageType;
    return types;
}

Result<QImage> withinBounds(QImage picture)
{
    if (qint64(picture.width()) * picture.height() > PictureIO::maxPicturePixels)
        return Failure { QStringLiteral("The picture is %1 × %2 pixels, more than the %3 megapixels Lustrava "
                                        "reads.")
                             .arg(picture.width())
                             .arg(picture.height())
                             .arg(PictureIO::maxPicturePixels / 1'000'000) };
    if (const Status fits = checkReadingBudget(picture.size()); !fits)
        return Failure { fits.reason() };
    return picture;
}

} // namespace

bool offersPicture(const QMimeData &data)
{
    if (data.hasImage())
        return true;
    for (const QString &type : data.formats()) {
        if (type.startsWith(QLatin1String("image/")))
            return true;
    }
    return false;
}

Result<QImage> read(const QMimeData &data)
{
    QString firstReason;
    bool encoded = false;
    for (const QString &type : encodedTypes(data)) {
        // As bytes: asking for the image instead would have Qt decode them.
        const QByteArray bytes = data.data(type);
        if (bytes.isEmpty())
            continue;
        encoded = true;
        Result<QImage> picture = PictureIO::readData(bytes);
        if (picture.ok())
            return withinBounds(std::move(picture).value());
        if (firstReason.isEmpty())
            firstReason = picture.reason();
    }
    if (encoded)
        return Failure { firstReason };
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull())
            return withinBounds(PictureIO::toResultLayout(image));
    }
    return Failure { QStringLiteral("The data holds no picture.") };
}

} // namespace lustrava::CarriedPicture

#include "CarriedPicture.h"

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

Status fitsBounds(QSize size, qint64 maxPixels)
{
    if (qint64(size.width()) * size.height() > maxPixels)
        return Failure { QStringLiteral("The picture is %1 × %2 pixels, more than the %3 megapixels Lustrava "
                                        "reads.")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QString::number(double(maxPixels) / 1e6, 'g', 4)) };
    return checkReadingBudget(size);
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

Result<QImage> read(const QMimeData &data, qint64 maxPixels)
{
    QString firstReason;
    bool encoded = false;
    for (const QString &type : encodedTypes(data)) {
        // As bytes: asking for the image instead would have Qt decode them.
        const QByteArray bytes = data.data(type);
        if (bytes.isEmpty())
            continue;
        encoded = true;
        Result<QImage> picture = PictureIO::readData(bytes, {}, maxPixels);
        if (picture.ok()) {
            if (const Status fits = fitsBounds(picture->size(), maxPixels); !fits)
                return Failure { fits.reason() };
            return picture;
        }
        if (firstReason.isEmpty())
            firstReason = picture.reason();
    }
    if (encoded)
        return Failure { firstReason };
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull()) {
            // Checked before the conversion, which makes a copy of its size.
            if (const Status fits = fitsBounds(image.size(), maxPixels); !fits)
                return Failure { fits.reason() };
            return PictureIO::toResultLayout(image);
        }
    }
    return Failure { QStringLiteral("The data holds no picture.") };
}

} // namespace lustrava::CarriedPicture

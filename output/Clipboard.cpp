#include "Clipboard.h"

#include "ImageDestination.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"

#include <QClipboard>
#include <QMimeData>

namespace lustrava {

QByteArray clipboardTIFF(const Bitmap &picture, QString *error)
{
    QByteArray data;
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithData(&data, typeTIFF);
    if (!destination)
        return {};
    destination->addImage(
        picture,
        { { kCGImagePropertyTIFFDictionary,
            QVariantMap { { kCGImagePropertyTIFFCompression, TiffCompressionCode::lzw } } } });
    if (!destination->finalize(error))
        return {};
    return data;
}

bool copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard, QString *error)
{
    if (!clipboard)
        return false;
    const QByteArray tiff = clipboardTIFF(picture, error);
    if (tiff.isEmpty())
        return false;
    // Only the TIFF data: no PNG, no image object for the toolkit to convert on request.
    auto *contents = new QMimeData;
    contents->setData(clipboardTIFFType, tiff);
    clipboard->setMimeData(contents);
    return true;
}

} // namespace lustrava

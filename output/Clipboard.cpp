#include "Clipboard.h"

#include "CompositeMimeData.h"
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
    const Status encoded = destination->finalize();
    if (!encoded) {
        if (error)
            *error = encoded.reason();
        return {};
    }
    return data;
}

bool copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard, QString *error)
{
    if (!clipboard)
        return false;
    const QByteArray tiff = clipboardTIFF(picture, error);
    if (tiff.isEmpty())
        return false;
    // The TIFF data, and PNG made only when a program asks for it.
    clipboard->setMimeData(new CompositeMimeData(picture, tiff));
    return true;
}

} // namespace lustrava

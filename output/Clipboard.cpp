/*
 * Encodes a picture as LZW TIFF in memory, then gives the clipboard those bytes along with the
 * picture itself, from which PNG can be made later. copyTIFFToClipboard runs both steps in a row;
 * a caller that encodes elsewhere takes them one by one.
 */
#include "Clipboard.h"

#include "CompositeMimeData.h"
#include "ImageDestination.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"

#include <QClipboard>
#include <QMimeData>

namespace lustrava {

Result<QByteArray> clipboardTIFF(const Bitmap &picture)
{
    QByteArray data;
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithData(&data, typeTIFF);
    if (!destination)
        return Failure { QStringLiteral("TIFF cannot be written.") };
    destination->addImage(
        picture,
        { { kCGImagePropertyTIFFDictionary,
            QVariantMap { { kCGImagePropertyTIFFCompression, TiffCompressionCode::lzw } } } });
    if (const Status encoded = destination->finalize(); !encoded)
        return Failure { encoded.reason() };
    return data;
}

Status copyTIFFToClipboard(const Bitmap &picture, QClipboard *clipboard)
{
    if (!clipboard)
        return Failure { QStringLiteral("There is no clipboard.") };
    // Encoding ends before the clipboard is touched, so what was copied earlier survives a failure
    // here.
    const Result<QByteArray> tiff = clipboardTIFF(picture);
    if (!tiff)
        return Failure { tiff.reason() };
    return putOnClipboard(picture, *tiff, clipboard);
}

// The clipboard takes ownership of the new mime data. Whether the TIFF shows the same picture is
// not checked, so the caller must pass a matching pair.
Status putOnClipboard(const Bitmap &picture, const QByteArray &tiff, QClipboard *clipboard)
{
    if (!clipboard)
        return Failure { QStringLiteral("There is no clipboard.") };
    // The TIFF data, and PNG made only when a program asks for it.
    clipboard->setMimeData(new CompositeMimeData(picture, tiff));
    return {};
}

} // namespace lustrava

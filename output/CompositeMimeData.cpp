/*
 * Offers one picture in two formats, ready-made TIFF bytes and PNG encoded on demand. What formats
 * announces decides what other programs ask for, and retrieveData then supplies the bytes, keeping
 * the PNG for later requests.
 */
#include "CompositeMimeData.h"

#include "Clipboard.h"
#include "ImageDestination.h"

#include "adapters/saveoptions/TypeIdentifiers.h"

namespace lustrava {

CompositeMimeData::CompositeMimeData(Bitmap composite, QByteArray tiff)
    : m_composite(std::move(composite)), m_tiff(std::move(tiff))
{ }

QStringList CompositeMimeData::formats() const
{
    QStringList types = QMimeData::formats();
    if (!m_tiff.isEmpty())
        types.prepend(clipboardTIFFType);
    // PNG goes right after TIFF, or first when there is no TIFF. removeDuplicates keeps the first
    // of equal entries, so this order holds.
    types.insert(m_tiff.isEmpty() ? 0 : 1, pngType);
    types.removeDuplicates();
    return types;
}

bool CompositeMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant CompositeMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == clipboardTIFFType && !m_tiff.isEmpty())
        return m_tiff;
    if (mimeType == pngType) {
        if (m_png.isEmpty() && !m_composite.isNull()) {
            ++m_pngEncodings;
            QByteArray data;
            const std::unique_ptr<ImageDestination> destination
                = ImageDestination::createWithData(&data, typePNG);
            if (destination) {
                destination->addImage(m_composite, {});
                // m_png is set only after a successful finalize; until then a request gets an
                // empty array.
                if (destination->finalize())
                    m_png = data;
            }
        }
        return m_png;
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace lustrava

/*
 * Turns one picture, held as a bitmap or read from rows, into encoded bytes or a file. A creator
 * looks up the type and fixes the target, addImage or addRows sets the source and its properties,
 * and finalize does the work. Until then nothing is encoded or written, and problems with the
 * picture or the target come to light only there.
 */
#include "ImageDestination.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "platform/PictureWriter.h"

namespace lustrava {

// The two creators pass either a path or a data pointer, never both; finalize chooses between
// memory and file by m_data alone.
ImageDestination::ImageDestination(QString format, QString path, QByteArray *data)
    : m_format(std::move(format)), m_path(std::move(path)), m_data(data)
{ }

std::unique_ptr<ImageDestination> ImageDestination::createWithURL(const QString &path, const QString &type)
{
    const ImageType *found = findImageType(type);
    if (!found || path.isEmpty())
        return nullptr;
    return std::unique_ptr<ImageDestination>(new ImageDestination(found->writerFormat, path, nullptr));
}

std::unique_ptr<ImageDestination> ImageDestination::createWithData(QByteArray *data, const QString &type)
{
    const ImageType *found = findImageType(type);
    if (!found || !data)
        return nullptr;
    return std::unique_ptr<ImageDestination>(new ImageDestination(found->writerFormat, QString(), data));
}

// One picture is held at a time: a later addImage or addRows replaces the source and the
// properties.
void ImageDestination::addImage(const Bitmap &image, const QVariantMap &properties)
{
    m_image = image;
    m_rows = nullptr;
    m_properties = properties;
}

// Only the address of the rows is kept, so they must stay alive until finalize has returned.
void ImageDestination::addRows(const PictureRows &rows, const QVariantMap &properties)
{
    m_image = {};
    m_rows = &rows;
    m_properties = properties;
}

QVariantMap ImageDestination::writerOptions(const QVariantMap &properties)
{
    QVariantMap options;
    if (properties.contains(kCGImageDestinationLossyCompressionQuality))
        options.insert(QStringLiteral("quality"),
                       properties.value(kCGImageDestinationLossyCompressionQuality));
    if (properties.contains(kImageDestinationFlattenColor))
        options.insert(QStringLiteral("flatten"), properties.value(kImageDestinationFlattenColor));
    // Set only when true: a property of false gives the same options as none.
    if (properties.value(kImageDestinationLossless).toBool())
        options.insert(QStringLiteral("lossless"), true);
    // Like the platform's writer, TIFF is uncompressed unless asked otherwise.
    QString compression = QStringLiteral("none");
    // A missing dictionary or key reads as 0 here, which falls to the default and leaves "none";
    // the clipboard's TiffCompressionCode::lzw gives "lzw". The option is set whatever the format.
    switch (properties.value(kCGImagePropertyTIFFDictionary)
                .toMap()
                .value(kCGImagePropertyTIFFCompression)
                .toInt()) {
    case TiffCompressionCode::lzw:
        compression = QStringLiteral("lzw");
        break;
    case TiffCompressionCode::deflate:
    case 32946: // TIFF's older code for the same compression
        compression = QStringLiteral("deflate");
        break;
    case TiffCompressionCode::packBits:
        compression = QStringLiteral("packbits");
        break;
    default:
        break;
    }
    options.insert(QStringLiteral("compression"), compression);
    return options;
}

Status ImageDestination::finalize()
{
    if (m_image.isNull() && !m_rows)
        return Failure { QStringLiteral("There is no picture to write.") };
    const QVariantMap options = writerOptions(m_properties);
    if (m_data) {
        const Result<QByteArray> bytes = m_rows ? PictureWriter::encode(*m_rows, m_format, options)
                                                : PictureWriter::encode(m_image.image(), m_format, options);
        // The caller's array is assigned only after a successful encoding, so on failure it keeps
        // its earlier contents.
        if (!bytes)
            return Failure { bytes.reason().isEmpty() ? QStringLiteral("The picture could not be encoded.")
                                                      : bytes.reason() };
        *m_data = *bytes;
        return {};
    }
    const Status written = m_rows ? PictureWriter::writeFile(*m_rows, m_path, m_format, options)
                                  : PictureWriter::writeFile(m_image.image(), m_path, m_format, options);
    // The writer's own reason goes first; the general text stands in only when that reason is
    // empty, so a failure has words to show.
    if (!written)
        return Failure { written.reason().isEmpty() ? QStringLiteral("The picture could not be written.")
                                                    : written.reason() };
    return {};
}

} // namespace lustrava

/*
 * Recognizes encoded picture data by its leading bytes and collects its properties without keeping
 * the data. TIFF goes through TiffCodec::readHeader, which fills in depth, alpha, colour model and
 * the TIFF dictionary; the other types get only a width and height from QImageReader.
 */
#include "ImageSource.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "platform/TiffCodec.h"

#include <QBuffer>
#include <QImageReader>

namespace lustrava {

namespace {

// The type identifier that the data's leading bytes announce, or empty.
QString typeOfData(const QByteArray &data)
{
    // The length is given for the second mark because it has a zero byte inside, where a plain
    // literal would be cut off. The same holds for the first JPEG 2000 mark below.
    if (data.startsWith("II*\0") || data.startsWith(QByteArray("MM\0*", 4)))
        return typeTIFF;
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return typePNG;
    if (data.startsWith("\xff\xd8\xff"))
        return typeJPEG;
    if (data.startsWith("BM"))
        return typeBMP;
    // RIFF is a container for other kinds of data too, so the form name at bytes 8 to 11 has to
    // match as well.
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return typeWebP;
    if (data.startsWith(QByteArray("\0\0\0\x0cjP  ", 8)) || data.startsWith("\xff\x4f\xff\x51"))
        return typeJPEG2000;
    return {};
}

} // namespace

std::optional<ImageSource> ImageSource::createWithData(const QByteArray &data)
{
    ImageSource source;
    source.m_type = typeOfData(data);
    if (source.m_type.isEmpty())
        return std::nullopt;
    QVariantMap &properties = source.m_properties;
    if (source.m_type == typeTIFF) {
        const Result<TiffCodec::Header> header = TiffCodec::readHeader(data);
        if (!header)
            return std::nullopt;
        properties.insert(kCGImagePropertyPixelWidth, header->width);
        properties.insert(kCGImagePropertyPixelHeight, header->height);
        properties.insert(kCGImagePropertyDepth, header->bitsPerSample);
        properties.insert(kCGImagePropertyHasAlpha, header->hasAlpha);
        // Four samples give RGB; two, such as gray with alpha, give Gray.
        properties.insert(kCGImagePropertyColorModel,
                          header->samplesPerPixel >= 3 ? QStringLiteral("RGB") : QStringLiteral("Gray"));
        properties.insert(
            kCGImagePropertyTIFFDictionary,
            QVariantMap { { kCGImagePropertyTIFFCompression, header->compression },
                          { kCGImagePropertyTIFFPhotometricInterpretation, header->photometric },
                          { kCGImagePropertyTIFFOrientation, header->orientation } });
        return source;
    }
    // Declared before the reader, which holds a pointer to it, so that it is destroyed after the
    // reader.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An unreadable size is no failure: the source still has its type, with no properties. A TIFF
    // with an unreadable header, in contrast, gives none.
    if (size.isValid()) {
        properties.insert(kCGImagePropertyPixelWidth, size.width());
        properties.insert(kCGImagePropertyPixelHeight, size.height());
    }
    return source;
}

} // namespace lustrava

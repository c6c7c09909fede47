#include "PictureIO.h"

#include "BmpLayout.h"
#include "JpegScaledDecoder.h"
#include "codecs/Codecs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <mutex>

namespace lustrava::PictureIO {

namespace {

void raiseAllocationLimit()
{
    static std::once_flag once;
    // Qt refuses pictures over 256 MB by default; our own bound is in pixels and checked first.
    std::call_once(once,
                   [] { QImageReader::setAllocationLimit(int(maxPicturePixels * 8 / (1024 * 1024)) + 64); });
}

// The codecs give short clauses; the user sees a sentence.
QString sentence(QString reason)
{
    reason = reason.trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("the picture could not be read");
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

ReadResult refused(const QString &reason)
{
    return { {}, sentence(reason) };
}

QString readerFailure(const QImageReader &reader)
{
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("the file holds no picture in a format Lustrava reads");
    case QImageReader::FileNotFoundError:
    case QImageReader::DeviceError:
        return QStringLiteral("the file could not be read (%1)").arg(reader.errorString());
    default:
        return QStringLiteral("the picture data is damaged or incomplete");
    }
}

ReadResult finish(QImage image)
{
    if (qint64(image.width()) * image.height() > maxPicturePixels)
        return refused(pixelBoundError(image.width(), image.height(), maxPicturePixels));
    const QSize size = image.size();
    image = toResultLayout(std::move(image));
    if (image.isNull())
        return refused(outOfMemoryError(size.width(), size.height()));
    return { image, {} };
}

ReadResult finish(DecodedPicture decoded)
{
    if (!decoded.ok())
        return refused(decoded.error);
    return finish(std::move(decoded.image));
}

// PNG, BMP, TIFF and whatever else Qt's image I/O reads, at full size.
ReadResult readWithQt(const QByteArray &data)
{
    raiseAllocationLimit();
    // Qt's BMP reader turns down large claims as if the file were no picture: check them here.
    if (const QSize claimed = bmpSize(data); claimed.isValid()) {
        if (const QString error = pixelBoundError(claimed.width(), claimed.height(), maxPicturePixels);
            !error.isEmpty())
            return refused(error);
    }
    if (const QString error = bmpDataError(data); !error.isEmpty())
        return refused(error);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return refused(QStringLiteral("the file holds no picture in a format Lustrava reads"));
    // A reader that cannot say the size before decoding (Qt's MNG and ICNS) would decode whatever a
    // few bytes claim, past the pixel bound; none of our formats needs one.
    if (!reader.supportsOption(QImageIOHandler::Size))
        return refused(QStringLiteral("the file holds no picture in a format Lustrava reads"));
    // The header's claim is checked before anything of that size is allocated.
    const QSize size = reader.size();
    if (size.isValid()) {
        if (const QString error = pixelBoundError(size.width(), size.height(), maxPicturePixels);
            !error.isEmpty())
            return refused(error);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refused(readerFailure(reader));
    return finish(std::move(image));
}

int jpeg2000Reduction(const QByteArray &data, QSize atLeast)
{
    const QSize full = jpeg2000Size(data);
    int reduce = 0;
    if (full.isValid() && atLeast.isValid() && !atLeast.isEmpty()) {
        // Each level halves the size; stop while it still covers what was asked.
        while (reduce < 8 && (full.width() >> (reduce + 1)) >= atLeast.width()
               && (full.height() >> (reduce + 1)) >= atLeast.height())
            ++reduce;
    }
    return reduce;
}

ReadResult readBytes(const QByteArray &data, QSize atLeast)
{
    if (isPsd(data))
        return finish(readPsd(data, maxPicturePixels));
    if (isJpeg2000(data))
        return finish(readJpeg2000(data, maxPicturePixels, jpeg2000Reduction(data, atLeast)));
    if (JpegScaledDecoder::isJpeg(data))
        return finish(JpegScaledDecoder::decode(data, maxPicturePixels, atLeast));
    return readWithQt(data);
}

QSize psdSize(const QByteArray &head)
{
    if (head.size() < 22)
        return {};
    // Height then width, big-endian, after the 14-byte header start.
    auto be32 = [&](int at) {
        return int((uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8)
                   | uchar(head[at + 3]));
    };
    return QSize(be32(18), be32(14));
}

// A JPEG's headers may be long (EXIF thumbnails, profiles): read on until the frame header.
QSize jpegSize(QIODevice &device)
{
    QByteArray head;
    for (qint64 want = 64 * 1024;; want *= 4) {
        head += device.read(want - head.size());
        bool needMore = false;
        const JpegScaledDecoder::Header header = JpegScaledDecoder::readHeader(head, &needMore);
        if (!needMore || device.atEnd())
            return header.storedSize.isEmpty() ? QSize() : header.uprightSize();
    }
}

} // namespace

QImage toResultLayout(QImage image)
{
    if (image.isNull())
        return image;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // Colour conversion wants a format with room for it.
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
            || image.format() == QImage::Format_MonoLSB)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    image.setColorSpace(QColorSpace());
    return image;
}

ReadResult readFile(const QString &path, QSize atLeast)
{
    QFileInfo info(path);
    if (!info.exists())
        return refused(QStringLiteral("the file does not exist"));
    if (info.isDir())
        return refused(QStringLiteral("the path is a folder, not a picture file"));
    if (!info.isReadable())
        return refused(QStringLiteral("you do not have permission to read the file"));
    if (info.size() == 0)
        return refused(QStringLiteral("the file is empty"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    const QByteArray all = file.readAll();
    if (all.size() != info.size())
        return refused(QStringLiteral("the file could not be read in full (%1)").arg(file.errorString()));
    return readBytes(all, atLeast);
}

ReadResult readData(const QByteArray &data, QSize atLeast)
{
    if (data.isEmpty())
        return refused(QStringLiteral("the data is empty"));
    return readBytes(data, atLeast);
}

QSize probeSize(const QString &path, QString *error)
{
    raiseAllocationLimit();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray first = file.peek(64);
        if (isJpeg2000(first))
            return jpeg2000Size(file.readAll());
        if (isPsd(first))
            return psdSize(first);
        if (const QSize claimed = bmpSize(first); claimed.isValid())
            return claimed;
        if (JpegScaledDecoder::isJpeg(first)) {
            const QSize size = jpegSize(file);
            if (!size.isValid() && error)
                *error = sentence(QStringLiteral("the JPEG file's headers are damaged or incomplete"));
            return size;
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace lustrava::PictureIO

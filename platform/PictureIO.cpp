#include "PictureIO.h"

#include "codecs/Codecs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <mutex>
#include <optional>

namespace lustrava::PictureIO {

namespace {

void raiseAllocationLimit()
{
    static std::once_flag once;
    // Qt refuses pictures over 256 MB by default; our own bound is in pixels and checked first.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maxPicturePixels * 8 / (1024 * 1024)) + 64); });
}

QString sizeRefusal(QSize size)
{
    return QStringLiteral("The picture is %1 × %2 pixels, more than the %3 megapixels Lustrava opens.")
        .arg(size.width())
        .arg(size.height())
        .arg(maxPicturePixels / 1'000'000);
}

ReadResult readWith(QImageReader &reader, QSize atLeast)
{
    raiseAllocationLimit();
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, QStringLiteral("The file holds no picture in a format Lustrava reads.")};
    QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() <= 0 || size.height() <= 0)
            return {{}, QStringLiteral("The picture has no pixels.")};
        if (qint64(size.width()) * size.height() > maxPicturePixels)
            return {{}, sizeRefusal(size)};
        if (atLeast.isValid() && !atLeast.isEmpty()) {
            // Decoders that can shrink while decoding (JPEG) do it here; the rest decode fully.
            const double factor = std::max(double(atLeast.width()) / size.width(), double(atLeast.height()) / size.height());
            if (factor < 0.5 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
                // QImageReader applies the scaled size before the orientation: ask in stored axes.
                reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * factor))),
                                           std::max(1, int(std::ceil(size.height() * factor)))));
            }
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        QString reason = reader.errorString();
        if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
            reason = QStringLiteral("The picture data is damaged or incomplete.");
        return {{}, reason};
    }
    if (qint64(image.width()) * image.height() > maxPicturePixels)
        return {{}, sizeRefusal(image.size())};
    image = toResultLayout(std::move(image));
    if (image.isNull())
        return {{}, QStringLiteral("There is not enough memory to open the picture.")};
    return {image, {}};
}

// Formats Qt does not read here go through our own codecs; the rest through Qt's image I/O.
std::optional<ReadResult> readWithOwnCodecs(const QByteArray &data, QSize atLeast)
{
    DecodedPicture decoded;
    if (isPsd(data)) {
        decoded = readPsd(data, maxPicturePixels);
    } else if (isJpeg2000(data)) {
        int reduce = 0;
        const QSize full = jpeg2000Size(data);
        if (full.isValid() && atLeast.isValid() && !atLeast.isEmpty()) {
            // Each level halves the size; stop while it still covers what was asked.
            while (reduce < 8 && (full.width() >> (reduce + 1)) >= atLeast.width()
                   && (full.height() >> (reduce + 1)) >= atLeast.height())
                ++reduce;
        }
        decoded = readJpeg2000(data, maxPicturePixels, reduce);
    } else {
        return std::nullopt;
    }
    if (!decoded.ok())
        return ReadResult{{}, decoded.error};
    QImage image = toResultLayout(std::move(decoded.image));
    if (image.isNull())
        return ReadResult{{}, QStringLiteral("There is not enough memory to open the picture.")};
    return ReadResult{image, {}};
}

QByteArray head(QIODevice &device)
{
    return device.peek(64);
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
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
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
        return {{}, QStringLiteral("The file does not exist.")};
    if (info.isDir())
        return {{}, QStringLiteral("The path is a folder, not a picture file.")};
    if (!info.isReadable())
        return {{}, QStringLiteral("You do not have permission to read the file.")};
    if (info.size() == 0)
        return {{}, QStringLiteral("The file is empty.")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    const QByteArray first = head(file);
    if (isPsd(first) || isJpeg2000(first)) {
        const QByteArray all = file.readAll();
        if (all.size() != info.size())
            return {{}, file.errorString()};
        return *readWithOwnCodecs(all, atLeast);
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, atLeast);
}

ReadResult readData(const QByteArray &data, QSize atLeast)
{
    if (data.isEmpty())
        return {{}, QStringLiteral("The data is empty.")};
    if (auto own = readWithOwnCodecs(data, atLeast))
        return *own;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, atLeast);
}

QSize probeSize(const QString &path, QString *error)
{
    raiseAllocationLimit();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray first = head(file);
        if (isJpeg2000(first))
            return jpeg2000Size(file.readAll());
        if (isPsd(first) && first.size() >= 22) {
            // Height then width, big-endian, after the 14-byte header start.
            auto be32 = [&](int at) {
                return int((uchar(first[at]) << 24) | (uchar(first[at + 1]) << 16) | (uchar(first[at + 2]) << 8)
                           | uchar(first[at + 3]));
            };
            return QSize(be32(18), be32(14));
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

/*
 * Encodes a picture into bytes, a file or an open device, once its size is known to fit the
 * format. Callers bring either a QImage or PictureRows; rows go straight to the PNG encoder, and
 * for other formats they are rendered whole and passed to the QImage overload. PNG, TIFF and JPEG
 * 2000 have encoders of their own, while the rest go through QImageWriter after their alpha and
 * layout are prepared. File output follows one order in SafeFile: open, write, then commit, or
 * cancel when the write fails.
 */
#include "PictureWriter.h"

#include "BandConversion.h"
#include "PngEncoder.h"
#include "SafeFile.h"
#include "TiffCodec.h"
#include "codecs/Codecs.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>

namespace lustrava::PictureWriter {

// Only the last extension counts, in either case: "scan.old.JPG" gives "jpeg". Spellings are
// merged because formatLimits and encode compare against these exact names.
QString formatForFileName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return QStringLiteral("png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return QStringLiteral("tiff");
    if (suffix == QLatin1String("bmp"))
        return QStringLiteral("bmp");
    if (suffix == QLatin1String("webp"))
        return QStringLiteral("webp");
    if (suffix == QLatin1String("jp2"))
        return QStringLiteral("jp2");
    return {};
}

Status checkFormatLimit(QSize size, const QString &format)
{
    for (const FormatLimit &limit : formatLimits) {
        if (format != QLatin1String(limit.format))
            continue;
        const QString composite = QStringLiteral("The composite is %1 \u00D7 %2 pixels; %3 holds at most ")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(QLatin1String(limit.name));
        // Both limits are inclusive, so a WebP of 16383 by 16383 passes.
        if (size.width() > limit.maxWidth || size.height() > limit.maxHeight)
            return Failure { composite
                             + QStringLiteral("%1 \u00D7 %2.").arg(limit.maxWidth).arg(limit.maxHeight) };
        // The width test also keeps rowBytes from being zero in the division below.
        if (limit.maxPixelBytes > 0 && size.width() > 0) {
            // Rounds the row's bits up to whole groups of 32. A BMP row of 1001 pixels has 24024
            // bits, so it takes 751 groups or 3004 bytes, and 714874 such rows fit.
            const qint64 rowBytes = (qint64(size.width()) * limit.bitsPerPixel + 31) / 32 * 4;
            const qint64 rows = limit.maxPixelBytes / rowBytes;
            if (size.height() > rows)
                return Failure {
                    composite + QStringLiteral("%1 \u00D7 %2 at that width.").arg(size.width()).arg(rows)
                };
        }
        return {};
    }
    return {};
}

namespace {

// Case is ignored, and a name not listed here falls back to LZW, the same as when the option is
// absent.
TiffCodec::Compression tiffCompression(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("none"))
        return TiffCodec::Compression::None;
    if (n == QLatin1String("deflate"))
        return TiffCodec::Compression::Deflate;
    if (n == QLatin1String("packbits"))
        return TiffCodec::Compression::PackBits;
    return TiffCodec::Compression::LZW;
}

} // namespace

// The null test comes first so that a missing picture gets its own message. The options are read
// per format, and those a format has no use for are ignored.
Result<QByteArray> encode(const QImage &image, const QString &format, const QVariantMap &options)
{
    if (image.isNull())
        return Failure { QStringLiteral("There is no picture to save.") };
    if (Status fits = checkFormatLimit(image.size(), format); !fits)
        return Failure { fits.reason() };
    if (format == QLatin1String("png"))
        return PngEncoder::encode(image);
    if (format == QLatin1String("tiff"))
        return TiffCodec::encode(image, tiffCompression(options.value("compression", "lzw").toString()));
    if (format == QLatin1String("jp2")) {
        const double quality = options.value("quality", 0.9).toDouble();
        return writeJpeg2000(BandConversion::converted(image, QImage::Format_RGBA8888),
                             std::isfinite(quality) ? quality : 0.9, options.value("lossless").toBool());
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    if (options.contains("quality")) {
        const double q = options.value("quality").toDouble();
        // A quality of 0.85 becomes 85 and 1.7 becomes 100. NaN has to be caught first: clamp lets
        // it through, and lround has no defined result for it.
        writer.setQuality(std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 1.0) * 100)) : 90);
    }
    // Set after the quality option so that it wins: with quality 0.5 and lossless both given, the
    // writer gets 100, not 50.
    if (format == QLatin1String("webp") && options.value("lossless").toBool())
        writer.setQuality(100);
    QImage prepared = image;
    if (format == QLatin1String("jpeg") || format == QLatin1String("bmp")) {
        // No alpha in these formats: flatten onto the colour asked for (white by default) rather than
        // letting transparent pixels go black.
        if (image.hasAlphaChannel()) {
            // Qt reads eight hex digits as alpha first, so "#80ff0000" flattens onto opaque red.
            QColor flatten = QColor::fromString(options.value("flatten").toString());
            if (!flatten.isValid())
                flatten = Qt::white;
            flatten.setAlpha(255);
            prepared = BandConversion::flattened(image, flatten.rgb());
        } else if (format == QLatin1String("bmp") && image.depth() > 8
                   && image.format() != QImage::Format_RGB32) {
            // Pictures of 8 bits or fewer per pixel skip this and keep their colour table.
            prepared = BandConversion::converted(image, QImage::Format_RGB32); // what the writer would make
        }
    } else if (format == QLatin1String("webp")) {
        // The layout Qt's WebP writer takes as it is rather than converting it itself.
        prepared = BandConversion::converted(
            image, image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    } else if (image.format() == QImage::Format_RGBA8888_Premultiplied) {
        // Reached only by format names without a branch above; it undoes the premultiplication.
        prepared = BandConversion::converted(image, QImage::Format_RGBA8888);
    }
    // The source was found not null at the top, so a null here comes from a conversion that
    // failed.
    if (prepared.isNull())
        return Failure { QStringLiteral("There is not enough memory to encode the picture.") };
    // A format name for which Qt has no writer also ends here, with the writer's own message.
    if (!writer.write(prepared))
        return Failure { writer.errorString() };
    return bytes;
}

// The target is replaced only by commit, whose status is the answer, so a failure in that last
// step reaches the caller too.
Status writeBytes(const QByteArray &bytes, const QString &path)
{
    SafeFile file(path);
    if (Status opened = file.open(); !opened)
        return opened;
    if (Status written = file.write(bytes); !written) {
        file.cancel();
        return written;
    }
    return file.commit();
}

namespace {

const QString noPicture = QStringLiteral("There is no picture to save.");

// Large pictures go to the file band by band rather than through one more copy in memory.
template<typename Source>
Status writePng(const Source &source, const QString &path)
{
    SafeFile file(path);
    if (Status opened = file.open(); !opened)
        return opened;
    // The encoder writes into the open file as it goes, so an error such as a full disk can come
    // after part of the data; cancel then drops what was written.
    if (Status written = PngEncoder::write(source, *file.device()); !written) {
        file.cancel();
        return written;
    }
    return file.commit();
}

// Asked before rendering, since a picture without pixels would come back as a null image and be
// reported as a lack of memory.
bool isEmpty(const PictureRows &rows)
{
    return rows.width() <= 0 || rows.height() <= 0;
}

// Before a row is made: what the format cannot hold is never rendered.
Status fitsFormat(const PictureRows &rows, const QString &format)
{
    return checkFormatLimit(QSize(rows.width(), rows.height()), format);
}

Result<QImage> wholePicture(const PictureRows &rows)
{
    QImage image = renderAllRows(rows);
    if (image.isNull())
        return Failure { QStringLiteral("There is not enough memory to make the picture.") };
    return image;
}

} // namespace

Status writeFile(const QImage &image, const QString &path, const QString &format, const QVariantMap &options)
{
    // A null image passes on to encode, which words that refusal. The check is needed here because
    // the PNG road below does not go through encode.
    if (Status fits = checkFormatLimit(image.size(), format); !fits && !image.isNull())
        return fits;
    if (format == QLatin1String("png") && !image.isNull())
        return writePng(image, path);
    const Result<QByteArray> bytes = encode(image, format, options);
    if (!bytes)
        return Failure { bytes.reason() };
    return writeBytes(*bytes, path);
}

Result<QByteArray> encode(const PictureRows &rows, const QString &format, const QVariantMap &options)
{
    if (isEmpty(rows))
        return Failure { noPicture };
    if (Status fits = fitsFormat(rows, format); !fits)
        return Failure { fits.reason() };
    if (format == QLatin1String("png"))
        return PngEncoder::encode(rows);
    const Result<QImage> image = wholePicture(rows);
    if (!image)
        return Failure { image.reason() };
    return encode(*image, format, options);
}

// Refusals come before the rows are rendered, which may be the costly part. Only a format other
// than PNG needs the whole picture in memory.
Status writeFile(const PictureRows &rows, const QString &path, const QString &format,
                 const QVariantMap &options)
{
    if (isEmpty(rows))
        return Failure { noPicture };
    if (Status fits = fitsFormat(rows, format); !fits)
        return fits;
    if (format == QLatin1String("png"))
        return writePng(rows, path);
    const Result<QImage> image = wholePicture(rows);
    if (!image)
        return Failure { image.reason() };
    return writeFile(*image, path, format, options);
}

// Bytes the device has already taken stay there when a later write fails; nothing is rolled back.
Status write(const PictureRows &rows, QIODevice &device, const QString &format, const QVariantMap &options)
{
    if (isEmpty(rows))
        return Failure { noPicture };
    if (Status fits = fitsFormat(rows, format); !fits)
        return fits;
    if (format == QLatin1String("png"))
        return PngEncoder::write(rows, device);
    const Result<QByteArray> bytes = encode(rows, format, options);
    if (!bytes)
        return Failure { bytes.reason() };
    // A device may take less than it is offered. If it accepts 4096 of 10000 bytes, the next turn
    // offers the remaining 5904 from offset 4096. Zero counts as failure, or a device that takes
    // nothing would keep the loop running forever.
    for (qint64 done = 0; done < bytes->size();) {
        const qint64 n = device.write(bytes->constData() + done, bytes->size() - done);
        if (n <= 0)
            return Failure { device.errorString() };
        done += n;
    }
    return {};
}

} // namespace lustrava::PictureWriter

/*
 * Recognises a picture by its content, hands it to the matching decoder and brings the result to
 * one pixel layout, or answers with a refusal worded as a sentence. readFile checks the path's
 * facts, opens the file and reads it whole, then meets readData in readBytes, which picks the
 * decoder. Decoder results and errors both leave through finish, which holds the pixel bound and
 * converts the layout. probeSize makes the same path checks but asks only for the size, reading no
 * further than the format needs.
 */
#include "PictureIO.h"

#include "BandConversion.h"
#include "JpegScaledDecoder.h"
#include "LocalPath.h"
#include "codecs/Codecs.h"

#include <QColorSpace>
#include <QFile>

namespace lustrava::PictureIO {

namespace {

const QString unreadFormat = QStringLiteral("the file holds no picture in a format Lustrava reads");

// The codecs give short clauses; the user sees a sentence.
QString sentence(QString reason)
{
    reason = reason.trimmed();
    // Tested after trimming, so a reason of blanks alone also gets the fallback, and before the
    // first character is touched, which an empty string does not have. "the file is empty" becomes
    // "The file is empty."
    if (reason.isEmpty())
        reason = QStringLiteral("the picture could not be read");
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

Failure refused(const QString &reason)
{
    return Failure { sentence(reason) };
}

Result<QImage> finish(QImage image, qint64 maxPixels)
{
    // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than an int holds. A picture
    // of exactly maxPixels passes.
    if (qint64(image.width()) * image.height() > maxPixels)
        return refused(pixelBoundError(image.width(), image.height(), maxPixels));
    // Kept for the message, since a failed conversion leaves a null image that no longer knows its
    // size.
    const QSize size = image.size();
    image = toResultLayout(std::move(image));
    if (image.isNull())
        return refused(outOfMemoryError(size.width(), size.height()));
    return image;
}

Result<QImage> finish(DecodedPicture decoded, qint64 maxPixels)
{
    if (!decoded.ok())
        return refused(decoded.error);
    return finish(std::move(decoded.image), maxPixels);
}

// How many halvings the decoder may skip. For 8000 by 6000 and a bound of 1000 by 1000, two levels
// give 2000 by 1500, while a third would give a height of 750, so the answer is 2. Without a
// usable bound it is 0, full size.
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

// The first matching signature decides. Only JPEG 2000 and JPEG make use of atLeast; the others
// decode at full size.
Result<QImage> readBytes(const QByteArray &data, QSize atLeast, qint64 maxPixels)
{
    if (isPsd(data))
        return finish(readPsd(data, maxPixels), maxPixels);
    if (isJpeg2000(data))
        return finish(readJpeg2000(data, maxPixels, jpeg2000Reduction(data, atLeast)), maxPixels);
    if (JpegScaledDecoder::isJpeg(data))
        return finish(JpegScaledDecoder::decode(data, maxPixels, atLeast), maxPixels);
    if (isPng(data))
        return finish(readPng(data, maxPixels), maxPixels);
    if (isBmp(data))
        return finish(readBmp(data, maxPixels), maxPixels);
    if (isTiff(data))
        return finish(readTiff(data, maxPixels), maxPixels);
    if (isWebP(data))
        return finish(readWebP(data, maxPixels), maxPixels);
    // GIF, SVG and the other formats Qt's plugins know are not ours to open.
    return refused(unreadFormat);
}

QSize psdSize(const QByteArray &head)
{
    // The width's last byte is at offset 21.
    if (head.size() < 22)
        return {};
    // Height then width, big-endian, after the 14-byte header start.
    auto be32 = [&](int at) {
        // Through uchar, because a plain char may be signed and would spread its sign bit over the
        // higher bytes. A value with its top bit set comes out negative, and probeSize refuses the
        // size.
        return int((uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8)
                   | uchar(head[at + 3]));
    };
    return QSize(be32(18), be32(14));
}

// A JPEG's headers may be long (EXIF thumbnails, profiles): read on until the frame header.
QSize jpegSize(QIODevice &device)
{
    QByteArray head;
    // The header grows to 64 KiB, 256 KiB, 1 MiB and so on; each round reads only the missing part
    // and parses again from the first byte.
    for (qint64 want = 64 * 1024;; want *= 4) {
        head += device.read(want - head.size());
        bool needMore = false;
        const JpegScaledDecoder::Header header = JpegScaledDecoder::readHeader(head, &needMore);
        if (!needMore || device.atEnd())
            return header.storedSize.isEmpty() ? QSize() : header.uprightSize();
    }
}

// Why a path cannot be read, before anything is opened; empty when it can.
QString pathError(const LocalPath::Facts &info)
{
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    // Before the regular-file test, so that a folder is named as one.
    if (info.isDir())
        return QStringLiteral("the path is a folder, not a picture file");
    if (!info.isFile())
        return QStringLiteral("the path is not a regular file");
    if (!info.isReadable())
        return QStringLiteral("you do not have permission to read the file");
    if (info.size() == 0)
        return QStringLiteral("the file is empty");
    if (info.size() > decodeBudgetBytes)
        return QStringLiteral("the file is %1 MB, more than the %2 MB Lustrava reads for one picture")
            .arg(info.size() >> 20)
            .arg(decodeBudgetBytes >> 20);
    return {};
}

// Expects the file at its start. peek leaves the position there, so the branches that read on from
// the file also begin at its first byte.
QSize probeOpen(QFile &file)
{
    const QByteArray first = file.peek(256);
    if (isJpeg2000(first))
        return jpeg2000Size(file.readAll());
    if (isPsd(first))
        return psdSize(first);
    if (isBmp(first))
        return bmpSize(first);
    if (isPng(first))
        return pngSize(first);
    if (isTiff(first))
        return tiffSize(file);
    if (JpegScaledDecoder::isJpeg(first))
        return jpegSize(file);
    if (isWebP(first))
        return webpSize(first);
    return {};
}

} // namespace

QImage toResultLayout(QImage image)
{
    if (image.isNull())
        return image;
    const QColorSpace space = image.colorSpace();
    const QColorSpace sRgb(QColorSpace::SRgb);
    // Pixels of these formats are indices into a colour table and cannot take converted colours.
    // The alpha test keeps transparent table entries, which RGB32 would lose.
    if (space.isValid() && space != sRgb) {
        // Colour conversion wants a format with room for it.
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
            || image.format() == QImage::Format_MonoLSB)
            image = BandConversion::converted(
                image, image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    // In place where the bytes per pixel allow: the decoder's picture is not shared, and a copy would
    // double the peak.
    BandConversion::convert(image, sRgb, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    image.setColorSpace(QColorSpace());
    return image;
}

Result<QImage> readFile(const QString &path, QSize atLeast)
{
    // By the name's bytes, which need not be UTF-8.
    const LocalPath::Facts info = LocalPath::facts(path);
    if (const QString error = pathError(info); !error.isEmpty())
        return refused(error);
    QFile file;
    if (const Status opened = LocalPath::openForReading(file, path); !opened)
        return refused(opened.reason());
    const QByteArray all = file.readAll();
    // Catches a read error as well as a file whose length changed after its facts were taken; a
    // partial picture is not decoded.
    if (all.size() != info.size())
        return refused(QStringLiteral("the file could not be read in full (%1)").arg(file.errorString()));
    return readBytes(all, atLeast, maxPicturePixels);
}

Result<QImage> readData(const QByteArray &data, QSize atLeast, qint64 maxPixels)
{
    if (data.isEmpty())
        return refused(QStringLiteral("the data is empty"));
    return readBytes(data, atLeast, maxPixels);
}

Result<QSize> probeSize(const QString &path)
{
    // By the name's bytes, which need not be UTF-8.
    const LocalPath::Facts info = LocalPath::facts(path);
    if (const QString error = pathError(info); !error.isEmpty())
        return refused(error);
    QFile file;
    if (const Status opened = LocalPath::openForReading(file, path); !opened)
        return refused(opened.reason());
    // Peeked before probeOpen, which may move the position; the bytes are needed again below to
    // choose the refusal.
    const QByteArray first = file.peek(256);
    const QSize size = probeOpen(file);
    if (size.isValid() && !size.isEmpty())
        return size;
    // A known signature without a usable size means a broken header, not an unread format.
    if (isJpeg2000(first) || isPsd(first) || isBmp(first) || isPng(first) || isTiff(first)
        || JpegScaledDecoder::isJpeg(first) || isWebP(first))
        return refused(QStringLiteral("the picture's headers are damaged or incomplete"));
    return refused(unreadFormat);
}

} // namespace lustrava::PictureIO

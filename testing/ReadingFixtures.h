#pragma once

// Picture files for the reading tests, all made here: Qt's writers, our JPEG 2000 writer, the test
// PSD writer, and byte-level edits that give a file an EXIF orientation or a header's false claim.

#include "PsdWriter.h"

#include "platform/PictureWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <array>
#include <cstring>

namespace lustrava::testing {

inline QByteArray encodeWithQt(const QImage &image, const char *format, int quality = 100)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// Four flat quadrants, aligned to JPEG's 8 × 8 blocks so that even a lossy file keeps their colours.
inline QImage quadrants(int w, int h, const std::array<QColor, 4> &colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]);
    return image;
}

// The image as an 8-bit RGB Photoshop file, raw planes.
inline QByteArray psdOf(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    PsdFixture f;
    f.width = quint32(image.width());
    f.height = quint32(image.height());
    for (int c = 0; c < 3; ++c) {
        QByteArray plane;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                plane.append(char(image.constScanLine(y)[x * 3 + c]));
        f.channels.push_back(plane);
    }
    return writePsd(f);
}

inline QByteArray encodeAs(const QImage &image, const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("psd"))
        return psdOf(image);
    if (e == QLatin1String("jp2"))
        return PictureWriter::encode(image, QStringLiteral("jp2"), { { QStringLiteral("lossless"), true } })
            .valueOr({});
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return encodeWithQt(image, "jpeg");
    if (e == QLatin1String("tif") || e == QLatin1String("tiff"))
        return encodeWithQt(image, "tiff");
    return encodeWithQt(image, e.toLatin1().constData());
}

inline void putLittle(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i) & 0xff));
}

// A JPEG with an APP1 EXIF segment holding just the orientation, in either byte order.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation, bool bigEndian)
{
    auto put = [&](QByteArray &out, quint32 value, int bytes) {
        if (bigEndian)
            putBigEndian(out, value, bytes);
        else
            putLittle(out, value, bytes);
    };
    QByteArray exif("Exif\0\0", 6);
    exif += bigEndian ? "MM" : "II";
    put(exif, 42, 2);
    put(exif, 8, 4); // first directory right after the header
    put(exif, 1, 2);
    put(exif, 0x0112, 2);
    put(exif, 3, 2); // SHORT
    put(exif, 1, 4);
    put(exif, quint32(orientation), 2);
    put(exif, 0, 2);
    put(exif, 0, 4); // no next directory
    QByteArray segment("\xff\xe1", 2);
    putBigEndian(segment, quint64(exif.size() + 2), 2);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The same files with a header that claims width × height pixels; the pixel data stays small.
inline QByteArray pngClaiming(QByteArray png, quint32 width, quint32 height)
{
    // IHDR is the first chunk: length at 8, type at 12, data at 16, CRC over type and data.
    QByteArray size;
    putBigEndian(size, width, 4);
    putBigEndian(size, height, 4);
    png.replace(16, 8, size);
    QByteArray crc;
    putBigEndian(crc, crc32(png.mid(12, 17)), 4);
    png.replace(29, 4, crc);
    return png;
}

inline QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    QByteArray size;
    putBigEndian(size, height, 2);
    putBigEndian(size, width, 2);
    jpeg.replace(frame + 5, 4, size);
    return jpeg;
}

inline QByteArray bmpClaiming(QByteArray bmp, quint32 width, quint32 height)
{
    QByteArray size;
    putLittle(size, width, 4);
    putLittle(size, height, 4);
    bmp.replace(18, 8, size);
    return bmp;
}

// Rewrites the width and length tags of a little-endian TIFF's first directory.
inline QByteArray tiffClaiming(QByteArray tiff, quint32 width, quint32 height)
{
    auto u16 = [&](qsizetype at) {
        return uchar(tiff[at]) | uchar(tiff[at + 1]) << 8;
    };
    auto u32 = [&](qsizetype at) {
        return quint32(u16(at)) | quint32(u16(at + 2)) << 16;
    };
    if (!tiff.startsWith("II"))
        return {};
    const qsizetype directory = u32(4);
    for (int i = 0; i < u16(directory); ++i) {
        const qsizetype entry = directory + 2 + i * 12;
        const int tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        QByteArray value;
        putLittle(value, tag == 256 ? width : height, u16(entry + 2) == 3 ? 2 : 4);
        tiff.replace(entry + 8, value.size(), value);
    }
    return tiff;
}

} // namespace lustrava::testing

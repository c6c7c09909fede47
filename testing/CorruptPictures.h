#pragma once

// A corpus of damaged pictures for every format Lustrava reads, made here rather than shipped: for
// each format a valid file, then that file cut at several points, zero-length, garbage after a valid
// signature, a header claiming absurd dimensions (100,000 x 100,000 or more, and 0 x N), and the
// valid file under the wrong extension.

#include "platform/PictureWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <vector>
#include <zlib.h>

namespace lustrava::testing {

struct DamagedPicture
{
    QString name; // a file name with the extension the file claims
    QByteArray bytes;
    bool mayDecode; // whole, under a wrong name; a cut file must be refused, however much it keeps
};

inline QByteArray bigEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

inline QByteArray littleEndian(quint32 v, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

inline QImage corpusPicture()
{
    QImage image(48, 32, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 5, y * 7, (x ^ y) * 3, 255));
    return image;
}

inline QByteArray pngWithSize(quint32 w, quint32 h)
{
    QByteArray ihdr = "IHDR" + bigEndian32(w) + bigEndian32(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const quint32 crc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size())));
    QByteArray idat = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    const quint32 idatCrc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(idat.constData()), uInt(idat.size())));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + ihdr + bigEndian32(crc) + bigEndian32(8)
        + idat + bigEndian32(idatCrc) + bigEndian32(0) + "IEND" + bigEndian32(0xAE426082);
}

inline QByteArray bmpWithSize(qint32 w, qint32 h)
{
    QByteArray info = littleEndian(40, 4) + littleEndian(quint32(w), 4) + littleEndian(quint32(h), 4)
        + littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(0, 4) + littleEndian(0, 4)
        + littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(0, 4) + littleEndian(0, 4);
    return "BM" + littleEndian(54 + 16, 4) + littleEndian(0, 4) + littleEndian(54, 4) + info
        + QByteArray(16, '\x7f');
}

inline QByteArray tiffWithSize(quint32 w, quint32 h)
{
    // Little-endian baseline TIFF: one IFD with width, length, 8-bit RGB, one strip of 16 bytes.
    QByteArray out = "II" + littleEndian(42, 2) + littleEndian(8, 4);
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    const Entry entries[] = { { 256, 4, 1, w }, { 257, 4, 1, h }, { 258, 3, 1, 8 },
                              { 259, 3, 1, 1 }, { 262, 3, 1, 2 }, { 273, 4, 1, 8 + 2 + 10 * 12 + 4 },
                              { 277, 3, 1, 3 }, { 278, 4, 1, h }, { 279, 4, 1, 16 },
                              { 284, 3, 1, 1 } };
    out += littleEndian(10, 2);
    for (const Entry &e : entries)
        out += littleEndian(e.tag, 2) + littleEndian(e.type, 2) + littleEndian(e.count, 4)
            + littleEndian(e.value, 4);
    out += littleEndian(0, 4) + QByteArray(16, '\x40');
    return out;
}

inline QByteArray jpegWithSize(quint16 w, quint16 h)
{
    auto be16 = [](quint16 v) {
        return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff));
    };
    QByteArray sof = "\xff\xc0" + be16(17) + QByteArray(1, 8) + be16(h) + be16(w)
        + QByteArray("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    return QByteArray("\xff\xd8", 2) + sof + QByteArray("\xff\xd9", 2);
}

inline QByteArray psdWithSize(quint32 w, quint32 h)
{
    return "8BPS" + QByteArray("\x00\x01", 2) + QByteArray(6, '\0') + QByteArray("\x00\x03", 2)
        + bigEndian32(h) + bigEndian32(w) + QByteArray("\x00\x08\x00\x03", 4) + bigEndian32(0)
        + bigEndian32(0) + bigEndian32(0) + QByteArray("\x00\x00", 2) + QByteArray(64, '\x10');
}

inline QByteArray j2kWithSize(quint32 w, quint32 h)
{
    // SOC, then SIZ with three 8-bit components and one tile the picture's size.
    auto be16 = [](quint16 v) {
        return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff));
    };
    QByteArray siz = "\xff\x51" + be16(47) + be16(0) + bigEndian32(w) + bigEndian32(h) + bigEndian32(0)
        + bigEndian32(0) + bigEndian32(w) + bigEndian32(h) + bigEndian32(0) + bigEndian32(0) + be16(3)
        + QByteArray("\x07\x01\x01\x07\x01\x01\x07\x01\x01", 9);
    return QByteArray("\xff\x4f", 2) + siz + QByteArray("\xff\xd9", 2);
}

// The whole corpus. psd and jp2 come from the caller (they need our own writers).
inline std::vector<DamagedPicture> damagedPictures(const QByteArray &validPsd, const QByteArray &validJp2)
{
    const QImage picture = corpusPicture();
    struct Format
    {
        const char *extension;
        QByteArray valid;
        QByteArray huge;
        QByteArray empty;
    };
    std::vector<Format> formats = {
        { "png", PictureWriter::encode(picture, "png", {}).valueOr({}), pngWithSize(100000, 100000),
          pngWithSize(0, 40) },
        { "jpg", PictureWriter::encode(picture, "jpeg", {}).valueOr({}), jpegWithSize(65535, 65535),
          jpegWithSize(0, 40) },
        { "tif", PictureWriter::encode(picture, "tiff", {}).valueOr({}), tiffWithSize(100000, 100000),
          tiffWithSize(0, 40) },
        { "bmp", PictureWriter::encode(picture, "bmp", {}).valueOr({}), bmpWithSize(100000, 100000),
          bmpWithSize(0, 40) },
        { "psd", validPsd, psdWithSize(100000, 100000), psdWithSize(0, 40) },
        { "jp2", validJp2, j2kWithSize(100000, 100000), j2kWithSize(0, 40) },
    };
    std::vector<DamagedPicture> corpus;
    for (const Format &f : formats) {
        const QString ext = QString::fromLatin1(f.extension);
        for (double cut : { 0.02, 0.3, 0.6, 0.95 }) {
            const qsizetype keep = std::max<qsizetype>(1, qsizetype(f.valid.size() * cut));
            corpus.push_back(
                { QStringLiteral("cut%1.%2").arg(int(cut * 100)).arg(ext), f.valid.left(keep), false });
        }
        corpus.push_back({ QStringLiteral("empty.") + ext, {}, false });
        corpus.push_back(
            { QStringLiteral("garbage.") + ext, f.valid.left(8) + QByteArray(4000, '\x5a'), false });
        corpus.push_back({ QStringLiteral("huge.") + ext, f.huge, false });
        corpus.push_back({ QStringLiteral("zero-wide.") + ext, f.empty, false });
    }
    // Right content, wrong name: readers go by content, so these open.
    corpus.push_back({ QStringLiteral("really-a-png.jpg"), formats[0].valid, true });
    corpus.push_back({ QStringLiteral("really-a-psd.tif"), validPsd, true });
    return corpus;
}

} // namespace lustrava::testing

/*
 * Decodes a Windows or OS/2 bitmap held in memory into a premultiplied RGBA picture, or gives the
 * reason for refusing it. parse() collects the header fields, check() refuses what cannot be read
 * or is too large, and after that the picture is allocated and filled by one of two readers,
 * chosen by the compression. Both readers rely on what check() has established: a known bit depth,
 * run-length data of the matching depth, and pixel data that starts neither before the palette nor
 * past the file's end. Errors travel back as strings, an empty one meaning success. bmpSize() runs
 * parse() alone.
 */
#include "platform/codecs/Bmp.h"
#include "platform/codecs/ReadBudget.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

namespace lustrava {

namespace {

// Built byte by byte, so it works at any alignment and on any host byte order. Each byte is
// widened before its shift: a uchar would be promoted to a signed int, which a top byte of 128 or
// more would overflow.
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 le16(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

const QString truncated = QStringLiteral("the BMP file ends before its picture does");

// The values are those of the header's compression field. check() relies on AlphaBitFields being
// the largest: it refuses anything above it as unknown.
enum Compression : quint32 {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    Jpeg = 4,
    Png = 5,
    AlphaBitFields = 6
};

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;

    // Mask 0x07e0, for example, gives shift 5 and max 63. A zero mask skips this, since shifting
    // by its 32 trailing zeros would be undefined, and leaves max 0.
    explicit Channel(quint32 m = 0) : mask(m)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    // Rounded to the nearest of 0..255.
    uchar value(quint32 pixel) const
    {
        // An absent channel reads as 0, which also avoids a division by zero. For alpha that would
        // mean transparent, so the caller tests the mask itself first.
        if (!max)
            return 0;
        // 64 bits, because a mask may cover all 32 bits and the product with 255 would then
        // overflow. With 5 bits, 16 becomes (16 * 255 + 15) / 31 = 132.
        const quint64 v = (pixel & mask) >> shift;
        return uchar((v * 255 + max / 2) / max);
    }
};

// What parse() learns from the headers. When error is set, the fields after the failing point keep
// their defaults. fileSize is not parse()'s to fill: readBmp() sets it before calling check().
struct Header
{
    qint64 fileSize = 0;
    qint64 dataStart = 0;
    quint32 infoSize = 0;
    qint64 width = 0;
    qint64 height = 0; // positive; topDown says the order
    bool topDown = false;
    int bits = 0;
    quint32 compression = Rgb;
    quint32 coloursUsed = 0;
    std::array<quint32, 4> masks {}; // red, green, blue, alpha
    bool hasMasks = false;
    // The first byte after the information block and any masks that follow it.
    qint64 paletteStart = 0;
    int paletteEntryBytes = 4;
    QString error;
};

Header parse(const QByteArray &data)
{
    Header h;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    // 18 bytes cover the 14-byte file header and the 4-byte size of the information block, the
    // least needed to tell which layout follows.
    if (size < 18 || p[0] != 'B' || p[1] != 'M') {
        h.error = QStringLiteral("the BMP file ends inside its header");
        return h;
    }
    h.dataStart = le32(p + 10);
    h.infoSize = le32(p + 14);
    const quint32 info = h.infoSize;
    if (info != 12 && info != 16 && info != 40 && info != 52 && info != 56 && info != 64 && info != 108
        && info != 124) {
        h.error
            = QStringLiteral("the BMP file's header is damaged (an information block of %1 bytes)").arg(info);
        return h;
    }
    if (14 + qint64(info) > size) {
        h.error = QStringLiteral("the BMP file ends inside its header");
        return h;
    }
    const uchar *in = p + 14;
    // The 12-byte block has unsigned 16-bit sizes, no compression field and three-byte palette
    // entries.
    if (info == 12) {
        h.width = le16(in + 4);
        h.height = le16(in + 6);
        h.bits = int(le16(in + 10));
        h.paletteEntryBytes = 3;
    } else {
        h.width = qint32(le32(in + 4));
        const qint32 height = qint32(le32(in + 8));
        h.topDown = height < 0;
        // Widened before the sign is dropped: the magnitude of the most negative 32-bit height
        // does not fit in 32 bits.
        h.height = std::llabs(qint64(height));
        h.bits = int(le16(in + 14));
        // The 16-byte block ends before the compression and colour-count fields, so these keep
        // their defaults.
        if (info >= 20)
            h.compression = le32(in + 16);
        if (info >= 36)
            h.coloursUsed = le32(in + 32);
        if (info == 64 || info == 16) {
            // OS/2 2.x: its codes 3 and 4 mean Huffman and 24-bit run lengths, not bit fields.
            if (h.compression == 3 || h.compression == 4) {
                h.error = QStringLiteral("Lustrava does not read OS/2 BMP files with Huffman or 24-bit "
                                         "run-length data");
                return h;
            }
        }
    }
    qint64 afterInfo = 14 + info;
    if (h.compression == BitFields || h.compression == AlphaBitFields) {
        // Blocks of 52 bytes or more hold the masks themselves, with alpha from 56 bytes on. After
        // a shorter block the masks come as separate data, and afterInfo must step over them or
        // the palette would be read from the mask bytes.
        if (info >= 52) {
            const int count = info >= 56 ? 4 : 3;
            for (int i = 0; i < count; ++i)
                h.masks[size_t(i)] = le32(in + 40 + 4 * i);
        } else {
            const int count = h.compression == AlphaBitFields ? 4 : 3;
            if (afterInfo + 4 * count > size) {
                h.error = truncated;
                return h;
            }
            for (int i = 0; i < count; ++i)
                h.masks[size_t(i)] = le32(p + afterInfo + 4 * i);
            afterInfo += 4 * count;
        }
        h.hasMasks = true;
    }
    h.paletteStart = afterInfo;
    return h;
}

// Returns the reason to refuse the file, or an empty string. Needs h.fileSize set: at its default
// of 0, any real data start would look truncated.
QString check(const Header &h, qint64 maxPixels)
{
    if (!h.error.isEmpty())
        return h.error;
    if (h.compression == Jpeg || h.compression == Png)
        return QStringLiteral("Lustrava does not read BMP files that hold a %1 picture")
            .arg(h.compression == Jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG"));
    if (h.compression > AlphaBitFields)
        return QStringLiteral("Lustrava does not read BMP files with compression %1").arg(h.compression);
    if (h.bits == 64)
        return QStringLiteral("Lustrava does not read 64-bit BMP files");
    if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24
        && h.bits != 32)
        return QStringLiteral("the BMP file's header is damaged (%1 bits a pixel)").arg(h.bits);
    if ((h.compression == Rle8 && h.bits != 8) || (h.compression == Rle4 && h.bits != 4))
        return QStringLiteral("the BMP file's header is damaged (run-length data of %1 bits)").arg(h.bits);
    if (h.hasMasks && h.bits != 16 && h.bits != 32)
        return QStringLiteral("the BMP file's header is damaged (bit fields for %1-bit pixels)").arg(h.bits);
    if (h.hasMasks) {
        for (int i = 0; i < 4; ++i) {
            const quint32 m = h.masks[size_t(i)];
            // A channel is one unbroken run of bits.
            const quint32 run = m ? m >> std::countr_zero(m) : 0;
            // Adding 1 to an unbroken run of ones clears them all: 0x1f & 0x20 is 0. A gap leaves
            // a bit: mask 5 gives 5 & 6 = 4, and is refused. A zero mask passes as an absent
            // channel.
            if (run & (run + 1))
                return QStringLiteral("the BMP file's header is damaged (a bit field of mask %1)")
                    .arg(m, 8, 16, QLatin1Char('0'));
        }
    }
    if (const QString error = pixelBoundError(h.width, h.height, maxPixels); !error.isEmpty())
        return error;
    if (const QString error = decodeBudgetError(h.width, h.height, 4); !error.isEmpty())
        return error;
    // palette() divides the distance between these two positions by the entry size, so it must not
    // be negative.
    if (h.dataStart < h.paletteStart || h.dataStart > h.fileSize)
        return h.dataStart > h.fileSize ? truncated
                                        : QStringLiteral("the BMP file's header is damaged (its picture "
                                                         "data would start at byte %1)")
                                              .arg(h.dataStart);
    return {};
}

std::vector<quint32> palette(const QByteArray &data, const Header &h)
{
    std::vector<quint32> colours;
    if (h.bits > 8)
        return colours;
    const qint64 most = qint64(1) << h.bits;
    // A count of zero, or one at or above the depth's maximum, means the full table.
    qint64 count = h.coloursUsed > 0 && h.coloursUsed < most ? h.coloursUsed : most;
    // The table lies between the headers and the pixels; a short one leaves the rest black.
    count = std::min(count, (h.dataStart - h.paletteStart) / h.paletteEntryBytes);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + h.paletteStart;
    // Sized for every index the depth can express, not for the entries present, so that the
    // readers can look up any pixel value without a range check.
    colours.assign(size_t(most), 0xff000000u);
    // Entries are stored blue, green, red. The fourth byte of a four-byte entry is skipped and the
    // colour made opaque.
    for (qint64 i = 0; i < count; ++i, p += h.paletteEntryBytes)
        colours[size_t(i)] = 0xff000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    return colours;
}

// Stores 0xAARRGGBB as the result layout's bytes (alpha is 255 or 0 here, or premultiplied later).
inline void put(uchar *d, quint32 argb)
{
    d[0] = uchar(argb >> 16);
    d[1] = uchar(argb >> 8);
    d[2] = uchar(argb);
    d[3] = uchar(argb >> 24);
}

uchar *rowOf(QImage &image, const Header &h, qint64 fileRow)
{
    return image.scanLine(int(h.topDown ? fileRow : h.height - 1 - fileRow));
}

QString readUncompressed(const QByteArray &data, const Header &h, QImage &image)
{
    // Rows are padded to four bytes. Three 24-bit pixels take 72 bits, so stride is 12 and lastRow
    // 9; two such rows need 21 bytes, and (21 - 9) / 12 + 1 = 2 just admits them.
    const qint64 stride = (h.width * h.bits + 31) / 32 * 4;
    // The last row need not carry its padding.
    const qint64 lastRow = (h.width * h.bits + 7) / 8;
    const qint64 available = qint64(data.size()) - h.dataStart;
    if (available < lastRow || h.height > (available - lastRow) / stride + 1)
        return truncated;
    const std::vector<quint32> colours = palette(data, h);
    std::array<quint32, 4> masks = h.masks;
    if (!h.hasMasks && h.bits == 16)
        masks = { 0x7c00, 0x03e0, 0x001f, 0 };
    // masks[3] is still 0 here, because parse() fills the masks only when it sets hasMasks. The
    // fourth byte of each pixel is thus ignored and the picture opaque.
    if (!h.hasMasks && h.bits == 32)
        masks = { 0xff0000, 0xff00, 0xff, masks[3] };
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    bool straightAlpha = false;
    const auto *base = reinterpret_cast<const uchar *>(data.constData()) + h.dataStart;
    const int w = int(h.width);
    for (qint64 r = 0; r < h.height; ++r) {
        const uchar *s = base + r * stride;
        uchar *d = rowOf(image, h, r);
        switch (h.bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const int perByte = 8 / h.bits;
            const int mask = (1 << h.bits) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - h.bits * (x % perByte + 1);
                put(d + 4 * x, colours[size_t((s[x / perByte] >> shift) & mask)]);
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x, s += 3)
                put(d + 4 * x, 0xff000000u | quint32(s[2]) << 16 | quint32(s[1]) << 8 | s[0]);
            break;
        default:
            for (int x = 0; x < w; ++x) {
                const quint32 v = h.bits == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
                uchar *o = d + 4 * x;
                o[0] = red.value(v);
                o[1] = green.value(v);
                o[2] = blue.value(v);
                o[3] = alpha.mask ? alpha.value(v) : 255;
                straightAlpha |= o[3] != 255;
            }
        }
    }
    // The loop stored colours not yet multiplied by their alpha, while the result format expects
    // them multiplied. An opaque picture needs no such pass.
    if (straightAlpha)
        premultiplyInPlace(image);
    return {};
}

// Run-length data, drawn onto a cleared picture: whatever it does not set stays transparent. The
// data may stop at its end-of-bitmap code anywhere, or without that code once it has reached the
// last row; data that ends before then, or inside a code, is refused.
QString readRunLength(const QByteArray &data, const Header &h, QImage &image)
{
    const std::vector<quint32> colours = palette(data, h);
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qint64 end = data.size();
    const bool four = h.compression == Rle4;
    qint64 at = h.dataStart;
    qint64 x = 0, row = 0;
    // Draws only inside the picture but advances x regardless, so positions stay true to the data.
    auto set = [&](int index) {
        if (x < h.width && row < h.height)
            put(rowOf(image, h, row) + 4 * x, colours[size_t(index)]);
        ++x;
    };
    // Data after the last row is ignored, whether an end-of-row code or a move led past it.
    while (at + 2 <= end && row < h.height) {
        const int count = p[at], code = p[at + 1];
        at += 2;
        if (count > 0) {
            // A run; pixels past the row's end are dropped.
            const qint64 n = std::min<qint64>(count, std::max<qint64>(0, h.width - x));
            for (qint64 i = 0; i < n; ++i)
                set(four ? (i % 2 ? code & 15 : code >> 4) : code);
            // x still moves by the whole run: at width 10 and x = 8, a run of 5 sets two pixels
            // and leaves x at 13. A later move counts from there.
            x += count - n;
            continue;
        }
        if (code == 0) { // end of the row
            x = 0;
            ++row;
        } else if (code == 1) { // end of the picture
            return {};
        } else if (code == 2) { // a move right and down
            if (at + 2 > end)
                return truncated;
            x += p[at];
            row += p[at + 1];
            at += 2;
        } else { // literal pixels, padded to an even number of bytes
            const qint64 bytes = four ? (code + 1) / 2 : code;
            if (at + bytes > end)
                return truncated;
            for (int i = 0; i < code; ++i) {
                const uchar b = p[at + (four ? i / 2 : i)];
                if (x >= h.width)
                    break;
                set(four ? (i % 2 ? b & 15 : b >> 4) : b);
            }
            // Skips all the literal's bytes, even if drawing stopped at the row's edge. Five 4-bit
            // pixels take 3 bytes and one of padding. The padding may be missing at the data's
            // end, leaving at one past end.
            at += bytes + (bytes & 1);
        }
    }
    // Out of data: a code cut in two, or rows never reached.
    if (row < h.height && (at < end || row < h.height - 1))
        return truncated;
    return {};
}

} // namespace

bool isBmp(const QByteArray &head)
{
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

QSize bmpSize(const QByteArray &head)
{
    // Since check() is not run, a size can come back for a file that readBmp() refuses. The head
    // must reach past any separate masks: 66 bytes for a 40-byte block with three of them.
    const Header h = parse(head);
    if (!h.error.isEmpty() || h.width <= 0 || h.height <= 0 || h.width > INT_MAX || h.height > INT_MAX)
        return {};
    return QSize(int(h.width), int(h.height));
}

DecodedPicture readBmp(const QByteArray &data, qint64 maxPixels)
{
    Header h = parse(data);
    h.fileSize = data.size();
    if (const QString error = check(h, maxPixels); !error.isEmpty())
        return { {}, error };
    // The run-length reader depends on the cleared pixels, as it leaves those it skips untouched.
    QImage image = allocateClearedPicture(int(h.width), int(h.height));
    if (image.isNull())
        return { {}, outOfMemoryError(h.width, h.height) };
    if (h.compression == Rle8 || h.compression == Rle4) {
        if (const QString error = readRunLength(data, h, image); !error.isEmpty())
            return { {}, error };
        return { image, {} };
    }
    if (const QString error = readUncompressed(data, h, image); !error.isEmpty())
        return { {}, error };
    return { image, {} };
}

} // namespace lustrava

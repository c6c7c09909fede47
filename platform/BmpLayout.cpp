#include "BmpLayout.h"

#include <climits>
#include <cstdlib>

namespace lustrava {

namespace {

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

int le16(const uchar *p)
{
    return p[0] | p[1] << 8;
}

const QString truncated = QStringLiteral("the BMP file ends before its picture does");

// Walks run-length data to its end-of-picture code; true when it is there before the data ends.
bool runLengthComplete(const uchar *p, qint64 size, bool fourBit)
{
    qint64 at = 0;
    while (at + 2 <= size) {
        const int count = p[at], code = p[at + 1];
        at += 2;
        if (count > 0)
            continue; // a run of one value
        if (code == 1)
            return true;
        if (code == 0)
            continue; // end of a row
        if (code == 2) {
            at += 2; // a move
            continue;
        }
        // Literal pixels, padded to an even number of bytes.
        const qint64 bytes = fourBit ? (code + 1) / 2 : code;
        at += bytes + (bytes & 1);
    }
    return false;
}

struct Header
{
    qint64 dataStart = 0;
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    bool complete = false; // all the fields above were there
};

Header parse(const QByteArray &data)
{
    Header h;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        return h;
    h.dataStart = le32(p + 10);
    const quint32 infoSize = le32(p + 14);
    if (infoSize == 12) {
        h.width = le16(p + 18);
        h.height = le16(p + 20);
        h.bits = le16(p + 24);
        h.complete = true;
    } else if (infoSize >= 40 && size >= 34) {
        h.width = qint32(le32(p + 18));
        h.height = std::llabs(qint64(qint32(le32(p + 22))));
        h.bits = le16(p + 28);
        h.compression = le32(p + 30);
        h.complete = true;
    }
    return h;
}

} // namespace

QSize bmpSize(const QByteArray &head)
{
    const Header h = parse(head);
    if (!h.complete || h.width <= 0 || h.height <= 0 || h.width > INT_MAX || h.height > INT_MAX)
        return {};
    return QSize(int(h.width), int(h.height));
}

QString bmpDataError(const QByteArray &data)
{
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M')
        return {};
    const Header h = parse(data);
    if (data.size() < 34 && !h.complete)
        return truncated;
    if (!h.complete || h.width <= 0 || h.height <= 0 || h.bits <= 0 || h.bits > 32 || h.dataStart <= 0)
        return {}; // a header Qt refuses by itself
    const qint64 size = data.size();
    if (h.compression == 0 || h.compression == 3 || h.compression == 6) {
        const qint64 rowBytes = (h.width * h.bits + 31) / 32 * 4;
        // Divided, not multiplied: a header may claim sizes whose product overflows.
        if (h.dataStart > size || h.height > (size - h.dataStart) / rowBytes)
            return truncated;
        return {};
    }
    if (h.compression == 1 || h.compression == 2) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData());
        if (h.dataStart >= size
            || !runLengthComplete(p + h.dataStart, size - h.dataStart, h.compression == 2))
            return truncated;
    }
    return {};
}

} // namespace lustrava

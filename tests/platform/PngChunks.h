#pragma once

// The chunks of a PNG file and its image data inflated, read without the encoder's own code.

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace lustrava::testing {

inline uint32_t bigEndian(const uchar *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk
{
    QByteArray type;
    QByteArray data;
    bool crcOk;
};

inline std::vector<Chunk> chunks(const QByteArray &png)
{
    std::vector<Chunk> list;
    const auto *p = reinterpret_cast<const uchar *>(png.constData());
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t size = bigEndian(p + at);
        if (at + 12 + qsizetype(size) > png.size())
            break;
        const uLong crc = crc32(0, p + at + 4, uInt(size + 4));
        list.push_back({ png.mid(at + 4, 4), png.mid(at + 8, size), crc == bigEndian(p + at + 8 + size) });
        at += 12 + size;
    }
    return list;
}

// The whole zlib stream of the IDAT chunks, inflated; empty when it is not one valid stream.
inline QByteArray inflateImageData(const QByteArray &png)
{
    QByteArray stream;
    for (const Chunk &c : chunks(png))
        if (c.type == "IDAT")
            stream += c.data;
    QByteArray out(1 << 16, Qt::Uninitialized), all;
    z_stream zs {};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        result = inflate(&zs, Z_NO_FLUSH);
        all.append(out.constData(), out.size() - qsizetype(zs.avail_out));
    }
    const bool whole = result == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return whole ? all : QByteArray();
}

} // namespace lustrava::testing

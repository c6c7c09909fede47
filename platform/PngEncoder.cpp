#include "PngEncoder.h"

#include "Parallel.h"
#include "PngDeflate.h"
#include "PngRowFilter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace lustrava::PngEncoder {

namespace {

using PngDeflate::Band;
using PngDeflate::bandBytes;
using PngDeflate::chunkCrc;
using PngDeflate::deflateBand;
using PngDeflate::putUint32;

const QString outOfMemory = QStringLiteral("There is not enough memory to encode the picture.");

// The encoded bands of a picture, ready to be written in order.
struct Encoded
{
    int width = 0;
    int height = 0;
    std::vector<Band> bands;
};

Status encodeBands(const QImage &source, Encoded &encoded)
{
    if (source.isNull())
        return Failure { QStringLiteral("There is no picture to encode.") };

    const bool premultiplied = source.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    const QImage::Format wanted
        = premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
    const QImage image = source.format() == wanted ? source : source.convertToFormat(wanted);
    if (image.isNull())
        return Failure { outOfMemory };

    const int width = image.width(), height = image.height();
    const qsizetype rowBytes = qsizetype(width) * 4;
    const int rowsPerBand = int(std::clamp<qsizetype>(bandBytes / (rowBytes + 1), 1, height));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    encoded.width = width;
    encoded.height = height;
    std::vector<Band> &bands = encoded.bands;
    try {
        bands.resize(size_t(bandCount));
    } catch (const std::bad_alloc &) {
        return Failure { outOfMemory };
    }

    parallelRows(
        bandCount,
        [&](int begin, int end) {
            try {
                using PngRows::rowPadding;
                const qsizetype stride = rowPadding + rowBytes;
                std::vector<uint8_t> rows(size_t(stride) * 2),
                    raw(size_t(rowsPerBand) * size_t(rowBytes + 1));
                for (int b = begin; b < end; ++b) {
                    const int y0 = b * rowsPerBand, y1 = std::min(height, y0 + rowsPerBand);
                    uint8_t *prev = rows.data() + rowPadding, *cur = rows.data() + stride + rowPadding;
                    if (y0 > 0)
                        PngRows::straightRow(image.constScanLine(y0 - 1), width, premultiplied, prev);
                    else
                        std::fill(prev, prev + rowBytes, 0);
                    uint8_t *out = raw.data();
                    for (int y = y0; y < y1; ++y, out += rowBytes + 1) {
                        PngRows::straightRow(image.constScanLine(y), width, premultiplied, cur);
                        PngRows::filterRow(cur, prev, rowBytes, out);
                        std::swap(prev, cur);
                    }
                    bands[size_t(b)].ok = deflateBand(raw.data(), out - raw.data(), b == 0,
                                                      b == bandCount - 1, bands[size_t(b)]);
                }
            } catch (const std::bad_alloc &) {
                // The bands left without ok report it below.
            }
        },
        1);

    for (const Band &band : bands)
        if (!band.ok)
            return Failure { outOfMemory };
    return {};
}

QByteArray chunk(const char type[4], const uint8_t *data, uint32_t size)
{
    QByteArray bytes(qsizetype(12 + size), Qt::Uninitialized);
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putUint32(p, size);
    std::memcpy(p + 4, type, 4);
    if (size)
        std::memcpy(p + 8, data, size);
    putUint32(p + 8 + size, chunkCrc(p + 4, 4 + qsizetype(size)));
    return bytes;
}

QByteArray head(const Encoded &encoded)
{
    uint8_t header[13];
    putUint32(header, uint32_t(encoded.width));
    putUint32(header + 4, uint32_t(encoded.height));
    header[8] = 8; // bits per sample
    header[9] = 6; // RGB with alpha
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    const uint8_t perceptual = 0;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header, sizeof header)
        + chunk("sRGB", &perceptual, 1);
}

// The stream's checksum in the last IDAT chunk, and the end.
QByteArray tail(const Encoded &encoded)
{
    const std::vector<Band> &bands = encoded.bands;
    uLong adler = bands.front().adler;
    for (size_t b = 1; b < bands.size(); ++b)
        adler = adler32_combine(adler, bands[b].adler, z_off_t(bands[b].rawSize));
    uint8_t trailer[4];
    putUint32(trailer, uint32_t(adler));
    return chunk("IDAT", trailer, 4) + chunk("IEND", nullptr, 0);
}

} // namespace

Status write(const QImage &image, QIODevice &device)
{
    Encoded encoded;
    if (Status made = encodeBands(image, encoded); !made)
        return made;
    // A disk that fills up takes part of a write before it refuses the rest with its reason.
    auto put = [&device](const char *data, qsizetype size) {
        while (size > 0) {
            const qint64 n = device.write(data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    };
    bool ok = true;
    const QByteArray first = head(encoded);
    ok = put(first.constData(), first.size());
    for (Band &band : encoded.bands) {
        ok = ok && put(reinterpret_cast<const char *>(band.chunk.data()), qsizetype(band.chunk.size()));
        std::vector<uint8_t>().swap(band.chunk);
    }
    const QByteArray last = tail(encoded);
    ok = ok && put(last.constData(), last.size());
    if (!ok)
        return Failure { device.errorString() };
    return {};
}

Result<QByteArray> encode(const QImage &image)
{
    Encoded encoded;
    if (Status made = encodeBands(image, encoded); !made)
        return Failure { made.reason() };
    QByteArray png;
    try {
        const QByteArray first = head(encoded), last = tail(encoded);
        qsizetype total = first.size() + last.size();
        for (const Band &band : encoded.bands)
            total += qsizetype(band.chunk.size());
        png.reserve(total);
        png += first;
        for (Band &band : encoded.bands) {
            png.append(reinterpret_cast<const char *>(band.chunk.data()), qsizetype(band.chunk.size()));
            std::vector<uint8_t>().swap(band.chunk);
        }
        png += last;
    } catch (const std::bad_alloc &) {
        return Failure { outOfMemory };
    }
    return png;
}

} // namespace lustrava::PngEncoder

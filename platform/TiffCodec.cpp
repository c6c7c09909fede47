#include "TiffCodec.h"

#include "Parallel.h"
#include "TiffLzw.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace lustrava::TiffCodec {

namespace {

// libtiff writes through these callbacks into a growing buffer.
struct MemoryFile
{
    QByteArray data;
    toff_t position = 0;
};

tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (file->position >= toff_t(file->data.size()))
        return 0;
    const tsize_t available = tsize_t(toff_t(file->data.size()) - file->position);
    const tsize_t n = std::min(size, available);
    std::memcpy(buffer, file->data.constData() + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

tsize_t writeProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const toff_t end = file->position + toff_t(size);
    if (end > toff_t(file->data.size()))
        file->data.resize(qsizetype(end));
    std::memcpy(file->data.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = toff_t(file->data.size());
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->data.size());
}

int mapProc(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t) { }

int tiffCompression(Compression c)
{
    switch (c) {
    case Compression::LZW:
        return COMPRESSION_LZW;
    case Compression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case Compression::PackBits:
        return COMPRESSION_PACKBITS;
    case Compression::None:
        break;
    }
    return COMPRESSION_NONE;
}

} // namespace

Result<Header> readHeader(const QByteArray &data)
{
    MemoryFile file;
    file.data = data;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    // "m": no memory mapping.
    TIFF *tiff = TIFFClientOpen("memory", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc);
    if (!tiff)
        return Failure { QStringLiteral("The data is not a readable TIFF picture.") };
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    const bool ok
        = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFClose(tiff);
    if (!ok || width == 0 || height == 0 || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        return Failure { QStringLiteral("The TIFF data gives no picture size.") };
    Header header;
    header.width = int(width);
    header.height = int(height);
    header.bitsPerSample = bits;
    header.samplesPerPixel = samples;
    header.hasAlpha = extraCount > 0;
    header.photometric = photometric;
    header.compression = compression;
    header.orientation = orientation;
    return header;
}

namespace {

// The fields every file and every strip encoder share; height is the file's or the strip's.
bool setFields(TIFF *tiff, uint32_t width, uint32_t height, uint32_t rowsPerStrip, Compression compression)
{
    const uint16_t extra[1] = { EXTRASAMPLE_ASSOCALPHA };
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height)
        && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4)
        && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra)
        && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
        && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(tiff, TIFFTAG_COMPRESSION, tiffCompression(compression))
        && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (ok && (compression == Compression::LZW || compression == Compression::Deflate))
        ok = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    return ok;
}

// One strip's compressed bytes, made by a file of that one strip; empty on failure. LZW, the
// clipboard's, has an encoder of its own (see encodeLzwStrips).
QByteArray encodeStrip(const QImage &image, uint32_t y0, uint32_t rows, Compression compression)
{
    const uint32_t width = uint32_t(image.width());
    const size_t rowBytes = size_t(width) * 4;
    // libtiff's predictor works in place on the rows it is given, so it gets a copy, never the picture.
    std::vector<uchar> pixels(rowBytes * rows);
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(pixels.data() + y * rowBytes, image.constScanLine(int(y0 + y)), rowBytes);
    MemoryFile file;
    TIFF *tiff = TIFFClientOpen("strip", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc);
    if (!tiff)
        return {};
    uint64_t *offsets = nullptr, *counts = nullptr;
    const bool ok = setFields(tiff, width, rows, rows, compression)
        && TIFFWriteEncodedStrip(tiff, 0, pixels.data(), tmsize_t(pixels.size())) >= 0
        && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets)
        && TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts
        && offsets[0] + counts[0] <= uint64_t(file.data.size());
    const QByteArray strip = ok ? file.data.mid(qsizetype(offsets[0]), qsizetype(counts[0])) : QByteArray();
    TIFFClose(tiff);
    return strip;
}

} // namespace

Result<QByteArray> encode(const QImage &source, Compression compression)
{
    auto fail = [](const QString &why) {
        return Failure { why };
    };
    if (source.isNull())
        return fail(QStringLiteral("There is no picture to encode."));
    const QImage image = source.format() == QImage::Format_RGBA8888_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return fail(QStringLiteral("There is not enough memory to encode the picture."));

    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    const uint32_t rowsPerStrip = std::clamp<uint32_t>((256 * 1024) / (width * 4), 1, height);
    const int stripCount = int((height + rowsPerStrip - 1) / rowsPerStrip);

    // Strips are compressed independently of each other, so they are made on all cores; their
    // boundaries depend only on the picture, so the file is the same for any number of threads.
    std::vector<QByteArray> strips(static_cast<size_t>(stripCount));
    std::atomic<bool> stripsOk = true;
    if (compression == Compression::LZW) {
        // Our own encoder, several times faster than the library's, four strips at a time. Each
        // thread takes the next four until none are left, so that both cores finish together.
        auto strip = [&](int s) {
            const uint32_t y0 = uint32_t(s) * rowsPerStrip;
            return TiffLzw::Strip { image.constScanLine(int(y0)), image.width(),
                                    int(std::min(rowsPerStrip, height - y0)), image.bytesPerLine() };
        };
        constexpr int together = 4;
        const int groups = (stripCount + together - 1) / together;
        std::atomic<int> nextGroup = 0;
        parallelRows(
            parallelism(),
            [&](int, int) {
                TiffLzw::Encoder encoder;
                for (int group; stripsOk && (group = nextGroup++) < groups;) {
                    const int first = group * together;
                    const int count = std::min(together, stripCount - first);
                    TiffLzw::Strip parts[together];
                    for (int k = 0; k < count; ++k)
                        parts[k] = strip(first + k);
                    std::vector<QByteArray> made = encoder.encode(std::span(parts, size_t(count)));
                    if (made.size() != size_t(count)) {
                        stripsOk = false;
                        break;
                    }
                    for (int k = 0; k < count; ++k)
                        strips[size_t(first + k)] = std::move(made[size_t(k)]);
                }
            },
            1);
    } else {
        parallelRows(
            stripCount,
            [&](int begin, int end) {
                for (int s = begin; s < end && stripsOk; ++s) {
                    const uint32_t y0 = uint32_t(s) * rowsPerStrip;
                    strips[size_t(s)]
                        = encodeStrip(image, y0, std::min(rowsPerStrip, height - y0), compression);
                    if (strips[size_t(s)].isEmpty())
                        stripsOk = false;
                }
            },
            1);
    }
    if (!stripsOk)
        return fail(QStringLiteral("The TIFF encoder failed."));

    MemoryFile file;
    // Room for the strips and what the library writes around them, so that the file never moves.
    qsizetype total = 0;
    for (const QByteArray &strip : strips)
        total += strip.size();
    try {
        file.data.reserve(total + 4096 + qsizetype(stripCount) * 16);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("There is not enough memory to encode the picture."));
    }
    TIFF *tiff = TIFFClientOpen("memory", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc);
    if (!tiff)
        return fail(QStringLiteral("The TIFF encoder could not start."));
    bool ok = setFields(tiff, width, height, rowsPerStrip, compression);
    for (int s = 0; ok && s < stripCount; ++s) {
        QByteArray &strip = strips[size_t(s)];
        ok = TIFFWriteRawStrip(tiff, uint32_t(s), strip.data(), tmsize_t(strip.size()))
            == tmsize_t(strip.size());
        strip = QByteArray();
    }
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!ok)
        return fail(QStringLiteral("The TIFF encoder failed."));
    return file.data;
}

} // namespace lustrava::TiffCodec

#include "TiffCodec.h"

#include "BandConversion.h"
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

// libtiff writes through these callbacks into a growing buffer. The file is its first length bytes;
// data may hold more, written ahead: bytes the library writes where they already are are not copied.
struct MemoryFile
{
    QByteArray data;
    qsizetype length = 0;
    toff_t position = 0;
};

tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (file->position >= toff_t(file->length))
        return 0;
    const tsize_t available = tsize_t(toff_t(file->length) - file->position);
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
    char *at = file->data.data() + file->position;
    if (at != buffer)
        std::memcpy(at, buffer, size_t(size));
    file->position = end;
    file->length = std::max(file->length, qsizetype(end));
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = toff_t(file->length);
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->length);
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
    file.length = data.size();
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
        : BandConversion::converted(source, QImage::Format_RGBA8888_Premultiplied);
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

    // The library writes an 8-byte header, then each strip after the one before. The strips are put
    // there first, on all cores, where the library then finds them; room for what it writes after them
    // is kept, so that the file never moves.
    constexpr qsizetype headerSize = 8;
    std::vector<qsizetype> offsets(size_t(stripCount) + 1, headerSize);
    for (int s = 0; s < stripCount; ++s)
        offsets[size_t(s) + 1] = offsets[size_t(s)] + strips[size_t(s)].size();
    MemoryFile file;
    try {
        file.data.reserve(offsets.back() + 4096 + qsizetype(stripCount) * 16);
        file.data.resize(offsets.back());
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("There is not enough memory to encode the picture."));
    }
    char *const bytes = file.data.data();
    parallelRows(
        stripCount,
        [&](int begin, int end) {
            for (int s = begin; s < end; ++s)
                std::memcpy(bytes + offsets[size_t(s)], strips[size_t(s)].constData(),
                            size_t(strips[size_t(s)].size()));
        },
        8);
    TIFF *tiff = TIFFClientOpen("memory", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc);
    if (!tiff)
        return fail(QStringLiteral("The TIFF encoder could not start."));
    bool ok = setFields(tiff, width, height, rowsPerStrip, compression);
    // Only while the library appends where the strips were put does it get them there.
    bool inPlace = true;
    for (int s = 0; ok && s < stripCount; ++s) {
        QByteArray &strip = strips[size_t(s)];
        inPlace = inPlace && file.length == offsets[size_t(s)];
        char *const source = inPlace ? file.data.data() + offsets[size_t(s)] : strip.data();
        ok = TIFFWriteRawStrip(tiff, uint32_t(s), source, tmsize_t(strip.size())) == tmsize_t(strip.size());
        strip = QByteArray();
    }
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!ok)
        return fail(QStringLiteral("The TIFF encoder failed."));
    file.data.resize(file.length);
    return file.data;
}

} // namespace lustrava::TiffCodec

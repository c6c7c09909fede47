#include "TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace lustrava::TiffCodec {

namespace {

// libtiff writes through these callbacks into a growing buffer.
struct MemoryFile
{
    QByteArray data;
    toff_t position = 0;
};

tsize_t readProc(thandle_t, tdata_t, tsize_t)
{
    return 0;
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

QByteArray encode(const QImage &source, Compression compression, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (source.isNull())
        return fail(QStringLiteral("There is no picture to encode."));
    const QImage image = source.format() == QImage::Format_RGBA8888_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return fail(QStringLiteral("There is not enough memory to encode the picture."));

    MemoryFile file;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF *tiff = TIFFClientOpen("memory", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc);
    if (!tiff)
        return fail(QStringLiteral("The TIFF encoder could not start."));
    const uint16_t extra[1] = { EXTRASAMPLE_ASSOCALPHA };
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, (256 * 1024) / (width * 4));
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
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar *>(image.constScanLine(int(y))), y, 0) == 1;
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!ok)
        return fail(QStringLiteral("The TIFF encoder failed."));
    return file.data;
}

} // namespace lustrava::TiffCodec

/*
 * Decodes the first picture of an in-memory TIFF file to 8-bit premultiplied RGBA, or gives a
 * reason for refusing it. libtiff reads through callbacks on a Qt device, and these also note
 * whether it reached past the end of the data. The tags are gathered once into a Layout, which the
 * checks, the choice of decoder and the final steps share. Size, budget and coverage checks run
 * before the bitmap is allocated; then either libtiff's RGBA reader or the sample-by-sample reader
 * fills it in stored order. Clamping to the opacity, the colour profile and the orientation
 * follow, in that order.
 */
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/ReadBudget.h"
#include "platform/codecs/Tiff.h"

#include "platform/BandConversion.h"

#include <QBuffer>
#include <QColorSpace>

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace lustrava {

namespace {

// Shared by the check before decoding and the one after it, so a cut-off file gives the same
// reason wherever it is noticed.
const QString truncated = QStringLiteral("the TIFF file ends before its picture does");

// libtiff's messages: the first error is kept for the reason, none reaches the terminal.
struct Messages
{
    // Stays empty until libtiff reports an error; one Messages serves both opening and decoding,
    // so an error met while opening hides later ones.
    QString firstError;
};

int keepError(TIFF *, void *user, const char *, const char *format, va_list arguments)
{
    // user is the Messages that open() registered, so it has to live as long as the TIFF handle.
    auto *messages = static_cast<Messages *>(user);
    if (messages->firstError.isEmpty()) {
        char text[300];
        // Longer messages are cut to 299 characters and the terminator.
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->firstError = QString::fromLatin1(text);
    }
    return 1; // handled: the process-wide handlers stay silent
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// What libtiff reads from, and whether it ever asked for bytes past the end: a directory or a
// table that lies there means the file was cut short.
struct Source
{
    QIODevice *device = nullptr;
    // Set by readProc and seekProc and not cleared again: readTiff looks at it once after opening
    // and once after decoding.
    bool ranOut = false;
};

tmsize_t readProc(thandle_t handle, void *out, tmsize_t size)
{
    auto *source = static_cast<Source *>(handle);
    const qint64 read = source->device->read(static_cast<char *>(out), qint64(size));
    // A failed read gives -1, which also counts as running out; libtiff gets the short count or
    // the -1 unchanged.
    if (read < qint64(size))
        source->ranOut = true;
    return tmsize_t(read);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<Source *>(handle);
    QIODevice *device = source->device;
    // toff_t is unsigned, so a backward step arrives as a huge number and becomes negative again
    // here: 2^64 - 10 with SEEK_CUR moves back 10 bytes.
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    // The exact end is a valid position; only beyond it does the file count as cut short. A
    // negative target fails without setting the flag.
    if (to > device->size())
        source->ranOut = true;
    if (to < 0 || to > device->size() || !device->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

int closeProc(thandle_t)
{
    // The device belongs to the caller, so closing the TIFF leaves it open.
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<Source *>(handle)->device->size());
}

int mapProc(thandle_t, void **, toff_t *)
{
    // Zero means that no mapping is available, so libtiff goes through readProc, where a short
    // read is noticed.
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) { }

struct Closer
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// Gives a null handle when libtiff cannot read the first directory. The handle keeps pointers to
// source and messages, so both must outlive it and stay where they are.
Handle open(Source &source, Messages &messages)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    // A header can claim tables of any size; this makes libtiff fail on a single allocation over
    // 256 MB instead of trying it.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(decodeWorkingBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    // "r" opens for reading and "m" turns off memory mapping.
    Handle tif(TIFFClientOpenExt("picture", "rm", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                 mapProc, unmapProc, options));
    // libtiff has taken over the settings by now, so the options can go whether or not the opening
    // worked.
    TIFFOpenOptionsFree(options);
    return tif;
}

// Joins the reason and libtiff's first error as "reason (error)"; without an error the reason
// stands alone.
QString withDetail(const QString &reason, const Messages &messages)
{
    return messages.firstError.isEmpty() ? reason
                                         : reason + QStringLiteral(" (") + messages.firstError + u')';
}

// The initial values are what remains when a tag is missing and libtiff supplies no default. Width
// and height then stay 0, which the callers test for.
struct Layout
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    uint16_t inkSet = INKSET_CMYK;
    uint16_t extraCount = 0;
    // The type of the first extra sample only; further ones are not looked at.
    uint16_t extraType = EXTRASAMPLE_UNSPECIFIED;
    bool tiled = false;
    // Orientations 5 to 8 exchange rows and columns, so a stored 300 × 200 picture stands 200 ×
    // 300.
    bool swapsAxes() const { return orientation >= 5 && orientation <= 8; }
};

Layout layoutOf(TIFF *tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkSet);
    uint16_t *types = nullptr;
    // The array belongs to libtiff, so its first entry is copied out.
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extraCount, &types) && l.extraCount > 0 && types)
        l.extraType = types[0];
    // Without the tag the sample count decides: three or more samples are taken as RGB, fewer as
    // grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Later code relies on an orientation from 1 to 8; any other value counts as upright.
    if (l.orientation < 1 || l.orientation > 8)
        l.orientation = ORIENTATION_TOPLEFT;
    l.tiled = TIFFIsTiled(tif);
    return l;
}

// How far one byte of each compression can inflate at most; 0 when there is no useful bound.
qint64 inflationLimit(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 2 bytes give 128
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1033; // deflate's most, 258 bytes from under two bits
    case COMPRESSION_LZW:
        return 4096; // a 9-bit code stands for at most 4096 bytes
    default:
        return 0;
    }
}

// The data must lie in the file and be able to fill what it claims, before anything is decoded.
QString coverageError(TIFF *tif, const Layout &l, qint64 fileSize)
{
    const uint32_t count = l.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0)
        return QStringLiteral("the TIFF file holds no picture data");
    const qint64 limit = inflationLimit(l.compression);
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A strip may claim more rows than the picture has, often the largest 32-bit number for "all
    // in one strip"; the clamp also keeps the divisor below from being 0. The height is at least 1
    // here, as readTiff has checked.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    // With separate planes the strips of one plane follow those of the one before: 12 strips of 3
    // samples make 4 per plane, rounded up if the count does not divide evenly.
    const uint32_t perPlane = l.planar == PLANARCONFIG_SEPARATE ? (count + l.samples - 1) / l.samples : count;
    const qint64 fullStrip = l.tiled ? qint64(TIFFTileSize64(tif)) : qint64(TIFFStripSize64(tif));
    if (fullStrip <= 0)
        return QStringLiteral("the TIFF file's layout is damaged");
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets and counts of 2^63 or more turn negative in qint64 and are refused by the next
        // test together with the zeros.
        const qint64 offset = qint64(TIFFGetStrileOffset(tif, i));
        const qint64 bytes = qint64(TIFFGetStrileByteCount(tif, i));
        if (offset <= 0 || bytes <= 0)
            return QStringLiteral("the TIFF file lacks the data of some of its strips or tiles");
        // Written as a subtraction so that offset + bytes cannot overflow.
        if (offset > fileSize || bytes > fileSize - offset)
            return truncated;
        // Compressions without a bound are checked only for lying inside the file.
        if (limit == 0)
            continue;
        // Tiles are stored whole, padding included, so an edge tile needs as much as any other.
        qint64 needed = fullStrip;
        if (!l.tiled) {
            // The last strip of a plane may be shorter: at height 100 with 64 rows a strip, strip
            // 1 starts at row 64 and needs 36 rows' worth. The remainder by perPlane restarts the
            // row count for each plane.
            const qint64 first = qint64(i % perPlane) * rowsPerStrip;
            const qint64 rows = std::min<qint64>(rowsPerStrip, qint64(l.height) - first);
            needed = rows > 0 ? fullStrip / rowsPerStrip * rows : 0;
        }
        // Ten bytes of deflate data, for example, can fill at most 10330 bytes.
        if (needed > bytes * limit)
            return QStringLiteral("the TIFF file's data cannot fill its picture (%1 bytes for %2)")
                .arg(bytes)
                .arg(needed);
    }
    if (fullStrip > decodeWorkingBytes)
        return QStringLiteral("Lustrava does not read TIFF files whose strips or tiles hold more than %1 MB")
            .arg(decodeWorkingBytes >> 20);
    return {};
}

// Gives an invalid colour space when the profile is absent, empty or over the limit; the caller
// then leaves the colours as they are.
QColorSpace profileOf(TIFF *tif)
{
    uint32_t length = 0;
    void *profile = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) || !profile || length == 0
        || qint64(length) > ancillaryLimitBytes)
        return {};
    // The profile's memory belongs to libtiff; QByteArray makes its own copy of it.
    return colourSpaceFromProfile(QByteArray(static_cast<const char *>(profile), qsizetype(length)));
}

// Through libtiff's own RGBA reading, in stored order; its alpha comes out premultiplied.
QString readRgba(TIFF *tif, QImage &image, const Messages &messages)
{
    char message[1024] = {};
    TIFFRGBAImage reader;
    // The 1 asks libtiff to stop at the first error rather than carry on with a partly filled
    // picture.
    if (!TIFFRGBAImageBegin(&reader, tif, 1, message))
        return withDetail(QStringLiteral("Lustrava does not read this kind of TIFF file (%1)")
                              .arg(QString::fromLatin1(message)),
                          {});
    // With the wanted and the stored orientation set alike, libtiff flips nothing; otherwise the
    // turn in readTiff would come on top of its own.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    reader.orientation = ORIENTATION_TOPLEFT; // we turn the picture ourselves
    // libtiff writes tightly packed 32-bit pixels, which suits the bitmap because rows of
    // four-byte pixels need no padding in a QImage.
    const int done = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t *>(image.bits()),
                                      uint32_t(image.width()), uint32_t(image.height()));
    TIFFRGBAImageEnd(&reader);
    if (!done)
        return withDetail(QStringLiteral("the TIFF picture data is damaged"), messages);
    return {};
}

// Rebuilds the bits of a 32-bit float from a 16-bit one. The exponent bias goes from 15 to 127,
// hence the 112, and the mantissa grows from 10 to 23 bits, hence the shift by 13. 0x3C00 has
// exponent 15, which becomes 127, giving 1.0.
float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31;
    int exponent = (h >> 10) & 31;
    uint32_t mantissa = h & 1023;
    uint32_t bits;
    if (exponent == 31) {
        // Infinity and NaN: the mantissa is kept, so a NaN stays one and SampleReader can catch
        // it.
        bits = sign | 0x7f800000u | mantissa << 13;
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Values too small for the half format's normal range are normal as 32-bit floats: the
            // mantissa is shifted until its leading bit reaches 1024, and the exponent drops with
            // each shift. 0x0200 needs one shift, ends at exponent 0 + 112 and gives 2^-15.
            exponent = 1;
            while (!(mantissa & 1024)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | uint32_t(exponent + 112) << 23 | (mantissa & 1023) << 13;
        }
    } else {
        bits = sign | uint32_t(exponent + 112) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One sample as 0 to 1, by the rule in Tiff.h.
struct SampleReader
{
    int bytes = 1;
    uint16_t format = SAMPLEFORMAT_UINT;
    // Used for floating point only; high must be greater than low, or the division below breaks
    // down.
    double low = 0, high = 1;

    double operator()(const uchar *p) const
    {
        double v = 0;
        switch (format) {
        case SAMPLEFORMAT_IEEEFP: {
            if (bytes == 2) {
                uint16_t h;
                std::memcpy(&h, p, 2);
                v = halfToFloat(h);
            } else if (bytes == 4) {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
            // Tested before the clamp, which would let NaN through to the rounding in toByte.
            // Infinities need no test: they clamp to 0 or 1.
            if (std::isnan(v))
                return 0;
            // With a range of -1 to 3, a sample of 1 becomes (1 + 1) / 4 = 0.5.
            return std::clamp((v - low) / (high - low), 0.0, 1.0);
        }
        case SAMPLEFORMAT_INT:
            // Dividing by the largest positive value makes that value exactly 1; negatives are
            // raised to 0 first.
            if (bytes == 1)
                v = double(std::max<int8_t>(0, int8_t(*p))) / 127;
            else if (bytes == 2) {
                int16_t s;
                std::memcpy(&s, p, 2);
                v = double(std::max<int16_t>(0, s)) / 32767;
            } else {
                int32_t s;
                std::memcpy(&s, p, 4);
                v = double(std::max<int32_t>(0, s)) / 2147483647.0;
            }
            return v;
        default:
            if (bytes == 1)
                return *p / 255.0;
            if (bytes == 2) {
                uint16_t s;
                std::memcpy(&s, p, 2);
                return s / 65535.0;
            }
            uint32_t s;
            std::memcpy(&s, p, 4);
            return s / 4294967295.0;
        }
    }
};

uchar toByte(double v)
{
    // Rounds to the nearest step instead of cutting off: 0.5 gives 127.5 and so 128.
    return uchar(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Our own reading for what libtiff's RGBA reading lacks: 32-bit integers, floating point, and
// 16-bit CMYK. Strips or tiles are read one at a time, every plane of one together.
QString readDeep(TIFF *tif, const Layout &l, QImage &image, const Messages &messages)
{
    // Stays 0 for colour models this reader has no formula for, such as palette or Lab, and for
    // separations in inks other than CMYK; those are refused below.
    int colours = 0;
    if (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE)
        colours = 1;
    else if (l.photometric == PHOTOMETRIC_RGB)
        colours = 3;
    else if (l.photometric == PHOTOMETRIC_SEPARATED && l.inkSet == INKSET_CMYK)
        colours = 4;
    const QString kind
        = l.format == SAMPLEFORMAT_IEEEFP ? QStringLiteral("floating-point") : QStringLiteral("integer");
    if (colours == 0)
        return QStringLiteral("Lustrava does not read TIFF files of %1-bit %2 samples in colour model %3")
            .arg(l.bits)
            .arg(kind)
            .arg(l.photometric);
    const bool bitsOk = l.format == SAMPLEFORMAT_IEEEFP ? (l.bits == 16 || l.bits == 32 || l.bits == 64)
                                                        : (l.bits == 8 || l.bits == 16 || l.bits == 32);
    if (!bitsOk
        || (l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT && l.format != SAMPLEFORMAT_IEEEFP))
        return QStringLiteral("Lustrava does not read TIFF files of %1-bit %2 samples").arg(l.bits).arg(kind);
    if (l.samples < colours)
        return QStringLiteral("the TIFF file has %1 samples a pixel, too few for its colours").arg(l.samples);
    // An extra sample of unspecified type counts as opacity only from four samples up: RGB with
    // one such extra has alpha, grey with one does not.
    const bool alpha = l.samples > colours && l.extraCount > 0
        && (l.extraType != EXTRASAMPLE_UNSPECIFIED || l.samples > 3);
    // An unspecified extra sample taken as alpha is treated as already multiplied into the
    // colours; only the explicitly unassociated type is premultiplied at the end.
    const bool associated = alpha && l.extraType != EXTRASAMPLE_UNASSALPHA;

    SampleReader sample;
    sample.bytes = l.bits / 8;
    sample.format = l.format;
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        // The range is taken only when both tags are there, finite and in order; otherwise 0 to 1
        // stays, so the divisor in SampleReader is never zero.
        double low = 0, high = 0;
        if (TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &low)
            && TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &high) && std::isfinite(low) && std::isfinite(high)
            && high > low) {
            sample.low = low;
            sample.high = high;
        }
    }

    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.samples : 1;
    const int perPixel = separate ? 1 : l.samples; // samples a pixel within one plane's buffer
    // Strips are handled as tiles as wide as the picture, so one loop serves both.
    uint32_t tileWidth = l.width, tileHeight = l.height;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &tileHeight);
        tileHeight = std::clamp<uint32_t>(tileHeight, 1, l.height);
    }
    if (tileWidth == 0 || tileHeight == 0)
        return QStringLiteral("the TIFF file's layout is damaged");
    const qint64 bufferBytes = l.tiled ? qint64(TIFFTileSize64(tif)) : qint64(TIFFStripSize64(tif));
    const qint64 rowBytes = qint64(tileWidth) * perPixel * sample.bytes;
    // coverageError has limited a single strip or tile, but here one from every plane is held
    // together: four planes of 100 MB each pass there and are refused here.
    if (bufferBytes <= 0 || bufferBytes < rowBytes || bufferBytes * planes > decodeWorkingBytes)
        return QStringLiteral("the TIFF file's layout is damaged");
    std::vector<std::vector<uchar>> buffers(static_cast<size_t>(planes));
    for (auto &buffer : buffers)
        buffer.resize(size_t(bufferBytes));

    // Rounded up: a width of 100 in tiles of 64 gives two across. For strips this is 1, so t is
    // then simply the strip's number.
    const uint32_t across = (l.width + tileWidth - 1) / tileWidth;
    const uint32_t down = (l.height + tileHeight - 1) / tileHeight;
    const uint32_t perPlane = across * down;
    // At most five are used: four inks and the opacity.
    double values[8] = {};
    for (uint32_t t = 0; t < perPlane; ++t) {
        for (int p = 0; p < planes; ++p) {
            // libtiff numbers all strips or tiles of one plane before the next: with 10 per plane,
            // number 2 of plane 1 is 12.
            const uint32_t index = t + uint32_t(p) * perPlane;
            const tmsize_t got = l.tiled
                ? TIFFReadEncodedTile(tif, index, buffers[size_t(p)].data(), tmsize_t(bufferBytes))
                : TIFFReadEncodedStrip(tif, index, buffers[size_t(p)].data(), tmsize_t(bufferBytes));
            if (got < 0)
                return withDetail(QStringLiteral("the TIFF picture data is damaged"), messages);
        }
        const uint32_t x0 = (t % across) * tileWidth, y0 = (t / across) * tileHeight;
        // Edge tiles reach past the picture; only the part inside is copied. In the example of
        // width 100, the second tile covers x from 64 to 99 and its last 28 columns are skipped.
        const uint32_t x1 = std::min(l.width, x0 + tileWidth), y1 = std::min(l.height, y0 + tileHeight);
        for (uint32_t y = y0; y < y1; ++y) {
            uchar *d = image.scanLine(int(y)) + qsizetype(x0) * 4;
            // Counts the tile's full width, padding included, so rows stay aligned where a tile is
            // cut off at the right edge.
            const qint64 rowStart = qint64(y - y0) * rowBytes;
            for (uint32_t x = x0; x < x1; ++x, d += 4) {
                const qint64 pixel = rowStart + qint64(x - x0) * perPixel * sample.bytes;
                const int used = std::min<int>(l.samples, colours + (alpha ? 1 : 0));
                for (int c = 0; c < used; ++c) {
                    // With separate planes, each sample sits at the same offset in its own buffer;
                    // otherwise a pixel's samples follow one another in the only buffer.
                    const uchar *s = separate ? buffers[size_t(c)].data() + pixel
                                              : buffers[0].data() + pixel + qint64(c) * sample.bytes;
                    values[c] = sample(s);
                }
                double r, g, b;
                if (colours == 1) {
                    r = g = b = l.photometric == PHOTOMETRIC_MINISWHITE ? 1 - values[0] : values[0];
                } else if (colours == 3) {
                    r = values[0];
                    g = values[1];
                    b = values[2];
                } else {
                    // Plain ink arithmetic without a profile: cyan 0.2 and black 0.5 give red 0.8
                    // × 0.5 = 0.4, stored as 102.
                    const double k = 1 - values[3];
                    r = (1 - values[0]) * k;
                    g = (1 - values[1]) * k;
                    b = (1 - values[2]) * k;
                }
                const double a = alpha ? values[colours] : 1.0;
                if (associated) { // colours already carry the opacity: keep them within it
                    r = std::min(r, a);
                    g = std::min(g, a);
                    b = std::min(b, a);
                }
                d[0] = toByte(r);
                d[1] = toByte(g);
                d[2] = toByte(b);
                d[3] = toByte(a);
            }
        }
    }
    // Done once after the last tile, since it works on the whole picture; until then the bitmap
    // holds straight colours.
    if (alpha && !associated)
        premultiplyInPlace(image);
    return {};
}

// libtiff's RGBA reading takes 16-bit samples and grey with alpha only in part: those are ours too.
bool needsDeepReading(const Layout &l)
{
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool ours = grey || l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_SEPARATED;
    return l.format == SAMPLEFORMAT_IEEEFP || l.format == SAMPLEFORMAT_INT || l.bits > 16
        || (ours && l.bits == 16) || (grey && l.bits == 8 && l.extraCount > 0)
        || (ours && l.bits == 8 && l.tiled && l.planar == PLANARCONFIG_SEPARATE);
}

} // namespace

bool isTiff(const QByteArray &head)
{
    // The lengths are given because the marks contain a zero byte, at which a plain string would
    // end. '*' marks classic TIFF and '+' BigTIFF.
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

// Reads headers only and skips the budget and coverage checks, so a size from here does not
// promise that readTiff will accept the file.
QSize tiffSize(QIODevice &device)
{
    device.seek(0);
    Messages messages;
    Source source { &device };
    const Handle tif = open(source, messages);
    if (!tif)
        return {};
    const Layout l = layoutOf(tif.get());
    // QSize holds ints, so larger dimensions are refused before the conversion.
    if (l.width == 0 || l.height == 0 || l.width > uint32_t(std::numeric_limits<int>::max())
        || l.height > uint32_t(std::numeric_limits<int>::max()))
        return {};
    const QSize stored(int(l.width), int(l.height));
    return l.swapsAxes() ? stored.transposed() : stored;
}

// Either the picture or the error of the result is filled, never both. The checks go from cheap to
// costly, and the headers are judged before any pixel memory is taken.
DecodedPicture readTiff(const QByteArray &data, qint64 maxPixels)
{
    if (!isTiff(data))
        return { {}, QStringLiteral("the file is not a TIFF file") };
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    // Declared before the handle so that they are destroyed after it: closing the TIFF may still
    // call back into source, device and messages.
    Messages messages;
    Source source { &device };
    const Handle tif = open(source, messages);
    // A directory, or a table it points to, that lies past the end: read, it would give a picture
    // without its colours or without its size.
    if (source.ranOut)
        return { {}, QStringLiteral("the TIFF file ends inside its headers") };
    if (!tif)
        return { {}, withDetail(QStringLiteral("the TIFF file's headers are damaged"), messages) };
    const Layout l = layoutOf(tif.get());
    if (l.width == 0 || l.height == 0)
        return { {}, withDetail(QStringLiteral("the TIFF file's headers are damaged"), messages) };
    // The budget check after this one counts four bytes a pixel, or eight when a turned copy is
    // needed. With 256 MB of the 1536 MB set aside for working data, that leaves room for about
    // 335 million upright pixels or 167 million turned ones.
    if (QString error = pixelBoundError(l.width, l.height, maxPixels); !error.isEmpty())
        return { {}, error };
    // The result, and its turned copy when the orientation asks for one.
    if (QString error = decodeBudgetError(l.width, l.height, l.orientation == 1 ? 4 : 8, decodeWorkingBytes);
        !error.isEmpty())
        return { {}, error };
    if (QString error = coverageError(tif.get(), l, data.size()); !error.isEmpty())
        return { {}, error };
    QImage image = allocateClearedPicture(int(l.width), int(l.height));
    if (image.isNull())
        return { {}, outOfMemoryError(l.width, l.height) };
    const bool deep = needsDeepReading(l);
    // libtiff is asked only about pictures it is to decode itself; it would turn down kinds that
    // readDeep can handle.
    if (!deep) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif.get(), message))
            return { {},
                     QStringLiteral("Lustrava does not read this kind of TIFF file (%1)")
                         .arg(QString::fromLatin1(message)) };
    }
    const QString error
        = deep ? readDeep(tif.get(), l, image, messages) : readRgba(tif.get(), image, messages);
    // Looked at before the decoder's own error, because a cut-off file usually causes both and
    // this reason is the more telling one.
    if (source.ranOut)
        return { {}, truncated };
    if (!error.isEmpty())
        return { {}, error };
    // Premultiplied colours brighter than their opacity are out of range: keep them within it.
    if (l.extraCount > 0) {
        // Colour 200 at opacity 128 becomes 128, for instance. Pictures from readDeep already keep
        // to this; it matters for those from libtiff's reader.
        for (int y = 0; y < image.height(); ++y) {
            uchar *p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    p[c] = std::min(p[c], p[3]);
        }
    }
    // Pictures without extra samples count as opaque unscanned; one whose alpha is 255 throughout
    // counts as opaque too and gets its profile applied.
    bool opaque = true;
    if (l.extraCount > 0) {
        for (int y = 0; y < image.height() && opaque; ++y) {
            const uchar *p = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                opaque &= p[4 * x + 3] == 255;
        }
    }
    // A profile describes straight colours: it is applied to opaque pictures only.
    if (opaque && (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK)) {
        // Limited to RGB and black-is-zero grey: a CMYK picture's profile, for one, describes
        // inks, while its pixels are already RGB by now.
        if (const QColorSpace space = profileOf(tif.get()); space.isValid()) {
            // At full opacity straight and premultiplied bytes are the same, so changing the label
            // is enough and no pixel is touched.
            image.reinterpretAsFormat(QImage::Format_RGBA8888);
            // Kept for the error message, because the image is null and has lost its size if the
            // conversion fails.
            const QSize size = image.size();
            // Only tags the pixels with their source space; the conversion after it changes them.
            image.setColorSpace(space);
            BandConversion::convert(image, QColorSpace(QColorSpace::SRgb),
                                    QImage::Format_RGBA8888_Premultiplied);
            if (image.isNull())
                return { {}, outOfMemoryError(size.width(), size.height()) };
            // The pixels are sRGB now; the result carries no tag, just like a picture that had no
            // profile.
            image.setColorSpace(QColorSpace());
        }
    }
    // Turned last, so that everything above can work in stored order, where rows match the file's
    // strips and tiles.
    image = BandConversion::upright(image, l.orientation);
    if (image.isNull())
        return { {}, outOfMemoryError(l.width, l.height) };
    return { image, {} };
}

} // namespace lustrava

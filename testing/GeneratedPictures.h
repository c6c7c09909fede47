/*
 * Builds picture files as bytes, paired with the image that a correct reader should give for them.
 * sampleValue is the common source: it depends on its arguments alone, so the TIFF and PNG
 * builders call it once to write a file and again to work out the expected pixels, and both calls
 * must pass the same seed, position, channel and maximum. Palette bitmaps go through Indexed
 * instead, which the file and the expected image both read. generatedPictures lists the cases and
 * numbers them with one running seed, so a case inserted in the middle changes the pixels of those
 * after it.
 */
#pragma once

// A generated set of BMP, PNG and TIFF files whose pixels are known from the generator: each file is
// written from chosen sample values (TIFF through libtiff, PNG through libpng, BMP byte by byte) and
// the expected picture is worked out from those values, independently of any reader.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryFile>

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace lustrava::testing {

struct GeneratedPicture
{
    QString name;
    QByteArray bytes;
    QImage expected; // RGBA8888_Premultiplied, upright
};

// A repeatable value in 0..max for sample c of pixel (x, y) of picture seed.
inline quint32 sampleValue(int seed, int x, int y, int c, quint64 max)
{
    // Unsigned multiplication wraps, which is what the mixing relies on. Adding 1 to c keeps the
    // channel's term from vanishing for channel 0.
    quint64 h = quint64(seed) * 0x9E3779B97F4A7C15ull ^ quint64(x) * 0xBF58476D1CE4E5B9ull
        ^ quint64(y) * 0x94D049BB133111EBull ^ quint64(c + 1) * 0x2545F4914F6CDD1Dull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 29;
    // The ends of the range come up often: they are where scaling goes wrong.
    switch (h % 8) {
    case 0:
        return 0;
    case 1:
        return quint32(max);
    default:
        // The low three bits chose the case, so the value is taken from higher ones. max is 64
        // bits wide because max + 1 would wrap to 0 in 32 bits when max is 0xffffffff, and the
        // remainder would divide by zero.
        return quint32((h >> 8) % (max + 1));
    }
}

// Maps 0..max onto 0..255, rounding to nearest and clamping what lies outside. For a 5-bit sample,
// 16 of 31 gives 131.6 and so 132.
inline uchar scaled(double v, double max)
{
    return uchar(std::lround(std::clamp(v / max, 0.0, 1.0) * 255.0));
}

// Rounds to nearest rather than truncating: colour 200 at alpha 128 is 25600 / 255 = 100.4, stored
// as 100.
inline uchar premultiplied(uchar c, uchar a)
{
    return uchar(std::lround(c * a / 255.0));
}

// Takes straight colour and multiplies it by alpha here, so callers must not pass colour that is
// already premultiplied. With alpha 0 the four bytes all become 0.
inline void setExpected(QImage &image, int x, int y, uchar r, uchar g, uchar b, uchar a)
{
    uchar *p = image.scanLine(y) + 4 * x;
    p[0] = premultiplied(r, a);
    p[1] = premultiplied(g, a);
    p[2] = premultiplied(b, a);
    p[3] = a;
}

// Starts fully transparent. Bitmaps with undefined pixels depend on this, since expectedOf writes
// nothing for them.
inline QImage blankExpected(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(0);
    return image;
}

// Where the stored pixel (column c, row r) of a w × h picture lands once turned upright.
inline QPoint uprightPosition(int orientation, int c, int r, int w, int h)
{
    // Cases 5 to 8 exchange the axes, so their result lies in a picture h wide and w high. With
    // orientation 6 and a 7 × 4 picture, stored pixel (0, 0) lands at (3, 0) and (6, 0) at (3, 6):
    // the stored top row becomes the right-hand column.
    switch (orientation) {
    case 2:
        return { w - 1 - c, r };
    case 3:
        return { w - 1 - c, h - 1 - r };
    case 4:
        return { c, h - 1 - r };
    case 5:
        return { r, c };
    case 6:
        return { h - 1 - r, c };
    case 7:
        return { h - 1 - r, w - 1 - c };
    case 8:
        return { r, w - 1 - c };
    default:
        return { c, r };
    }
}

// --- TIFF ---

struct TiffCase
{
    const char *name;
    int width, height;
    // Bits of one sample, not of a whole pixel.
    int bits;
    // Includes the alpha sample when extra is set, so RGB with alpha has 4.
    int samples;
    int photometric;
    int planar = PLANARCONFIG_CONTIG;
    int format = SAMPLEFORMAT_UINT;
    int extra = -1; // EXTRASAMPLE_* of the last sample, -1 for none
    int compression = COMPRESSION_NONE;
    int orientation = 1;
    int tile = 0; // tile edge, 0 for strips
    // Small enough that most heights need several strips, often with a shorter last one: 7 rows
    // make strips of 3, 3 and 1.
    int rowsPerStrip = 3;
    int predictor = PREDICTOR_NONE;
};

// A sample as the file stores it, and its value from 0 to 1 by the reader's mapping rule.
struct TiffSample
{
    // In the machine's own byte order, which is what libtiff expects from its caller. Samples
    // under 8 bits sit unshifted in one byte.
    std::vector<uchar> bytes;
    double unit;
};

// A value that half precision holds exactly, as its 16 bits.
inline quint16 halfBits(double v)
{
    // Zero has no leading 1 bit for the formula below to drop, so it needs its own answer.
    if (v == 0)
        return 0;
    const quint16 sign = v < 0 ? 0x8000 : 0;
    int e = 0;
    const double m = std::frexp(std::abs(v), &e); // |v| = m · 2^e, m in [0.5, 1)
    // The exponent is stored with 15 added and the leading 1 of the mantissa is left out. For
    // 0.75, frexp gives m = 0.75 and e = 0, so the exponent field is 14 and the mantissa 0.5 ·
    // 1024 = 512, together 0x3A00. This holds for normal values; the smallest nonzero one used
    // here, 1/1024, has exponent field 5.
    return quint16(sign | (e - 1 + 15) << 10 | int(std::lround((m * 2 - 1) * 1024)));
}

// Chooses the value by sample format and depth and returns both the stored bytes and the
// brightness they stand for. tiffPicture calls it once to fill the file and again for the expected
// image. The 16-bit float test must come before the general float one, which handles just 32 and
// 64 bits.
inline TiffSample tiffSample(const TiffCase &t, int seed, int x, int y, int c)
{
    TiffSample s;
    const int n = t.bits / 8;
    s.bytes.resize(size_t(std::max(1, n)));
    if (t.format == SAMPLEFORMAT_IEEEFP && t.bits == 16) {
        // Multiples of 1/1024 from a little below 0 to a little above 1: all exact in half precision.
        const double v = (double(sampleValue(seed, x, y, c, 1200)) - 100) / 1024;
        const quint16 h = halfBits(v);
        std::memcpy(s.bytes.data(), &h, 2);
        s.unit = std::clamp(v, 0.0, 1.0);
        return s;
    }
    if (t.format == SAMPLEFORMAT_IEEEFP) {
        // Some values outside 0..1, to be clamped.
        const double v = double(sampleValue(seed, x, y, c, 1200)) / 1000.0 - 0.1;
        if (t.bits == 32) {
            const float f = float(v);
            std::memcpy(s.bytes.data(), &f, 4);
            // Taken from the float after rounding, not from v, so that the expected value is the
            // one the file really holds.
            s.unit = std::clamp(double(f), 0.0, 1.0);
        } else {
            std::memcpy(s.bytes.data(), &v, 8);
            s.unit = std::clamp(v, 0.0, 1.0);
        }
        return s;
    }
    if (t.format == SAMPLEFORMAT_INT) {
        // Shifts 0..0xffffffff down by 2^31 to cover the whole signed 32-bit range. Four bytes are
        // copied whatever t.bits says, so a signed case must have 32 bits.
        const qint64 v = qint64(sampleValue(seed, x, y, c, 0xffffffffull)) - 0x80000000ll;
        const qint32 i = qint32(v);
        std::memcpy(s.bytes.data(), &i, 4);
        // Negative samples count as black and 2147483647 as full brightness, so about half of the
        // values end up at 0.
        s.unit = i < 0 ? 0.0 : i / 2147483647.0;
        return s;
    }
    // Shifted in 64 bits because t.bits can be 32, where a 32-bit shift would be undefined. The
    // result is then 4294967295, the largest maximum that sampleValue can return.
    const quint64 max = (quint64(1) << t.bits) - 1;
    const quint32 v = sampleValue(seed, x, y, c, max);
    s.unit = double(v) / double(max);
    if (t.bits == 32) {
        std::memcpy(s.bytes.data(), &v, 4);
    } else if (t.bits == 16) {
        const quint16 v16 = quint16(v);
        std::memcpy(s.bytes.data(), &v16, 2);
    } else {
        s.bytes[0] = uchar(v); // packed below for fewer bits
    }
    return s;
}

// Writes the case through libtiff into a temporary file and reads the bytes back, then goes over
// the same samples again to compute the upright expected image.
inline GeneratedPicture tiffPicture(const TiffCase &t, int seed)
{
    // Owns the file on disk and removes it when the function returns, so the bytes have to be read
    // before then. libtiff opens the same file by its path.
    QTemporaryFile file;
    file.open();
    const QString path = file.fileName();
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(t.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(t.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(t.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(t.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(t.planar));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(t.format));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(t.compression));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(t.orientation));
    // The predictor tag belongs to the LZW and Deflate codecs, so libtiff knows it only once the
    // compression has been set above.
    if (t.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(t.predictor));
    if (t.extra >= 0) {
        const uint16_t type = uint16_t(t.extra);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &type);
    }
    // The colour samples without alpha; their number picks the conversion to RGB further down.
    const int colours = t.extra >= 0 ? t.samples - 1 : t.samples;
    std::vector<uint16_t> map[3];
    if (t.photometric == PHOTOMETRIC_PALETTE) {
        for (auto &m : map)
            m.resize(size_t(1) << t.bits);
        // Multiplying by 257 repeats the byte in both halves of the 16-bit entry, so 255 becomes
        // 65535 and scaling back to 8 bits gives the original byte exactly. The shifted seed gives
        // the table other values than the pixel indices.
        for (size_t i = 0; i < map[0].size(); ++i)
            for (int c = 0; c < 3; ++c)
                map[c][i] = uint16_t(sampleValue(seed + 7, int(i), 0, c, 255) * 257);
        // libtiff takes the length of the three arrays from the bits per sample, so that tag must
        // already be set.
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (t.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(t.tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(t.tile));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(t.rowsPerStrip));
    }
    const bool separate = t.planar == PLANARCONFIG_SEPARATE;
    // With separate planes each sample has blocks of its own holding one value per pixel;
    // otherwise there is a single plane with the samples of a pixel side by side.
    const int planes = separate ? t.samples : 1;
    const int perPixel = separate ? 1 : t.samples;
    const int blockW = t.tile ? t.tile : t.width;
    const int blockH = t.tile ? t.tile : t.rowsPerStrip;
    // Rounds up so that a partly filled block at the edge counts: a 37 × 21 picture with 16-pixel
    // tiles has 3 across and 2 down.
    const int across = (t.width + blockW - 1) / blockW, down = (t.height + blockH - 1) / blockH;
    // Rows start on a byte boundary, so 13 one-bit pixels take 2 bytes.
    const qint64 rowBytes = (qint64(blockW) * perPixel * t.bits + 7) / 8;
    for (int p = 0; p < planes; ++p) {
        for (int by = 0; by < down; ++by) {
            for (int bx = 0; bx < across; ++bx) {
                // The last strip holds just the rows that remain, while a tile keeps its full
                // height even at the bottom edge.
                const int rows = t.tile ? blockH : std::min(blockH, t.height - by * blockH);
                std::vector<uchar> block(size_t(rowBytes * rows), 0);
                for (int yy = 0; yy < rows; ++yy) {
                    for (int xx = 0; xx < blockW; ++xx) {
                        const int x = bx * blockW + xx, y = by * blockH + yy;
                        // The part of a tile outside the picture keeps the zeros the block was
                        // filled with.
                        if (x >= t.width || y >= t.height)
                            continue;
                        for (int k = 0; k < perPixel; ++k) {
                            const int c = separate ? p : k;
                            const TiffSample s = tiffSample(t, seed, x, y, c);
                            const qint64 bit = qint64(xx * perPixel + k) * t.bits;
                            uchar *row = block.data() + yy * rowBytes;
                            // Whole-byte samples are copied as they are. Smaller ones are packed
                            // from the high bits down: the second 2-bit sample in a byte starts at
                            // bit 2 and is shifted left by 8 - 2 - 2 = 4. The depth must divide 8,
                            // so that no sample crosses into the next byte.
                            if (t.bits >= 8)
                                std::memcpy(row + bit / 8, s.bytes.data(), s.bytes.size());
                            else
                                row[bit / 8] |= uchar(s.bytes[0] << (8 - t.bits - bit % 8));
                        }
                    }
                }
                // Blocks are numbered row by row within a plane, and the planes follow one
                // another. With 3 × 2 tiles, the second plane starts at index 6.
                const uint32_t index = uint32_t(p * across * down + by * across + bx);
                if (t.tile)
                    TIFFWriteEncodedTile(tif, index, block.data(), tmsize_t(block.size()));
                else
                    TIFFWriteEncodedStrip(tif, index, block.data(), tmsize_t(block.size()));
            }
        }
    }
    // Writes out the directory, without which the file is incomplete, so it has to come before the
    // bytes are read.
    TIFFClose(tif);
    QFile written(path);
    written.open(QIODevice::ReadOnly);

    // Orientations 5 to 8 lie on their side, so the upright image has width and height exchanged.
    const bool turned = t.orientation >= 5;
    QImage expected = blankExpected(turned ? t.height : t.width, turned ? t.width : t.height);
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            double v[5];
            for (int c = 0; c < t.samples; ++c)
                v[c] = tiffSample(t, seed, x, y, c).unit;
            double r, g, b;
            if (t.photometric == PHOTOMETRIC_PALETTE) {
                // Undoes the division made in tiffSample; rounding recovers the exact index, as in
                // 2/3 · 3 = 2 for a 2-bit palette.
                const int i = int(std::lround(v[0] * ((1 << t.bits) - 1)));
                r = map[0][size_t(i)] / 65535.0;
                g = map[1][size_t(i)] / 65535.0;
                b = map[2][size_t(i)] / 65535.0;
            } else if (colours == 1) {
                r = g = b = t.photometric == PHOTOMETRIC_MINISWHITE ? 1 - v[0] : v[0];
            } else if (colours == 3) {
                r = v[0], g = v[1], b = v[2];
            } else {
                // Plain conversion without a colour profile: the fourth sample darkens all three
                // channels. With a first sample of 0.5 and a fourth of 0.5, red is 0.5 · 0.5 =
                // 0.25.
                r = (1 - v[0]) * (1 - v[3]), g = (1 - v[1]) * (1 - v[3]), b = (1 - v[2]) * (1 - v[3]);
            }
            const double a = t.extra >= 0 ? v[t.samples - 1] : 1.0;
            const QPoint at = uprightPosition(t.orientation, x, y, t.width, t.height);
            uchar *d = expected.scanLine(at.y()) + 4 * at.x();
            // These samples count as already multiplied by alpha, so they bypass setExpected,
            // which would multiply again. Since the samples are generated independently, a colour
            // can exceed its alpha; it is capped, because a premultiplied pixel cannot hold that.
            // Red 0.8 with alpha 0.5 becomes 128 for both.
            if (t.extra == EXTRASAMPLE_ASSOCALPHA) {
                d[0] = scaled(std::min(r, a), 1);
                d[1] = scaled(std::min(g, a), 1);
                d[2] = scaled(std::min(b, a), 1);
                d[3] = scaled(a, 1);
            } else {
                // Colour is rounded to 8 bits first and multiplied by alpha afterwards. The
                // opposite order can differ by one step, so a comparison must allow for that or
                // follow the same order.
                setExpected(expected, at.x(), at.y(), scaled(r, 1), scaled(g, 1), scaled(b, 1), scaled(a, 1));
            }
        }
    }
    return { QString::fromLatin1(t.name) + QStringLiteral(".tif"), written.readAll(), expected };
}

// --- PNG ---

struct PngCase
{
    const char *name;
    int width, height;
    // Bits per channel, or per index for a palette picture.
    int bits;
    int type; // PNG_COLOR_TYPE_*
    bool transparency = false; // a tRNS chunk
    bool interlaced = false;
};

// Write callback for libpng, which delivers the file in pieces; each is added to the QByteArray
// registered as the I/O pointer.
inline void appendPng(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Encodes straight into memory, then compares and converts the same samples by hand for the
// expected image. The palette, alphas and key built for the file are used again in that second
// part.
inline GeneratedPicture pngPicture(const PngCase &t, int seed)
{
    const int channels = t.type == PNG_COLOR_TYPE_GRAY || t.type == PNG_COLOR_TYPE_PALETTE ? 1
        : t.type == PNG_COLOR_TYPE_GRAY_ALPHA                                              ? 2
        : t.type == PNG_COLOR_TYPE_RGB                                                     ? 3
                                                                                           : 4;
    const quint32 max = (1u << t.bits) - 1;
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(t.width), png_uint_32(t.height), t.bits, t.type,
                 t.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    png_color_16 key {};
    // The transparent colour is one that occurs: the value of pixel (1, 0), or of (0, 0).
    const int kx = t.width > 1 ? 1 : 0;
    if (t.type == PNG_COLOR_TYPE_PALETTE) {
        // One entry for every value the bit depth allows, so no generated index can fall outside
        // the table.
        palette.resize(size_t(max) + 1);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = { png_byte(sampleValue(seed, int(i), 1, 0, 255)),
                           png_byte(sampleValue(seed, int(i), 1, 1, 255)),
                           png_byte(sampleValue(seed, int(i), 1, 2, 255)) };
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (t.transparency) {
            // Shorter than the palette: the rest stays opaque.
            alphas.resize(std::max<size_t>(1, palette.size() / 2));
            for (size_t i = 0; i < alphas.size(); ++i)
                alphas[i] = png_byte(sampleValue(seed, int(i), 2, 0, 255));
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        }
    } else if (t.transparency) {
        // Uses the same arguments as the pixel loop does for pixel (kx, 0), so at least that pixel
        // matches the key. Grey and red both come from channel 0: grey pictures use the first, RGB
        // pictures the other three.
        key.gray = png_uint_16(sampleValue(seed, kx, 0, 0, max));
        key.red = key.gray;
        key.green = png_uint_16(sampleValue(seed, kx, 0, 1, max));
        key.blue = png_uint_16(sampleValue(seed, kx, 0, 2, max));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the header chunks, including the palette and transparency, so those must have been
    // set by now.
    png_write_info(png, info);
    const size_t rowBytes = (size_t(t.width) * channels * t.bits + 7) / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(t.height),
                                            std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const quint32 v = sampleValue(seed, x, y, c, max);
                const size_t bit = size_t(x * channels + c) * size_t(t.bits);
                png_byte *row = rows[size_t(y)].data();
                if (t.bits == 16) {
                    // PNG stores 16-bit samples with the high byte first, whatever the machine's
                    // order.
                    row[bit / 8] = png_byte(v >> 8);
                    row[bit / 8 + 1] = png_byte(v);
                } else {
                    // The leftmost pixel takes the high bits: at 4 bits, pixel 0 is shifted by 4
                    // and pixel 1 by 0. The rows start as zeros, so the bits can simply be
                    // combined.
                    row[bit / 8] |= png_byte(v << (8 - t.bits - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    // Takes the whole picture at once because libpng goes over the rows several times when the
    // file is interlaced.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    QImage expected = blankExpected(t.width, t.height);
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            quint32 v[4];
            for (int c = 0; c < channels; ++c)
                v[c] = sampleValue(seed, x, y, c, max);
            uchar r, g, b, a = 255;
            if (t.type == PNG_COLOR_TYPE_PALETTE) {
                const png_color &p = palette[v[0]];
                r = p.red, g = p.green, b = p.blue;
                // Indices beyond the shortened alpha table keep the 255 set above.
                if (v[0] < alphas.size())
                    a = alphas[v[0]];
            } else {
                const bool grey = channels <= 2;
                r = scaled(v[0], max);
                g = grey ? r : scaled(v[1], max);
                b = grey ? r : scaled(v[2], max);
                if (channels == 2 || channels == 4)
                    a = scaled(v[channels - 1], max);
                // Compares samples at full depth, before scaling. At 16 bits, 65534 and 65535 both
                // scale to 255, yet only the one equal to the key becomes transparent.
                if (t.transparency
                    && (grey ? v[0] == key.gray : v[0] == key.red && v[1] == key.green && v[2] == key.blue))
                    a = 0;
            }
            setExpected(expected, x, y, r, g, b, a);
        }
    }
    return { QString::fromLatin1(t.name) + QStringLiteral(".png"), out, expected };
}

// --- BMP ---

inline void putLe(QByteArray &out, quint32 v, int bytes)
{
    // Lowest byte first, so 0x0102 in two bytes is written as 02 01.
    for (int i = 0; i < bytes; ++i)
        out.append(char(v >> (8 * i)));
}

// The file and information headers; the caller appends masks, palette and pixels.
inline QByteArray bmpHeaders(int infoSize, int w, int h, int bits, quint32 compression, int paletteBytes,
                             quint32 dataBytes, const std::array<quint32, 4> &masks = {})
{
    QByteArray info;
    // The short header has 16-bit sizes and ends after the bit depth: it has no field for
    // compression, data size or masks.
    if (infoSize == 12) {
        putLe(info, 12, 4);
        putLe(info, quint32(w), 2);
        putLe(info, quint32(h), 2);
        putLe(info, 1, 2);
        putLe(info, quint32(bits), 2);
    } else {
        putLe(info, quint32(infoSize), 4);
        putLe(info, quint32(w), 4);
        // A negative height, meaning rows stored from the top down, goes out as its two's
        // complement bits.
        putLe(info, quint32(h), 4);
        putLe(info, 1, 2);
        putLe(info, quint32(bits), 2);
        putLe(info, compression, 4);
        putLe(info, dataBytes, 4);
        putLe(info, 2835, 4);
        putLe(info, 2835, 4);
        putLe(info, 0, 4);
        putLe(info, 0, 4);
        // From 52 bytes on, the header itself holds the red, green and blue masks, and from 56
        // bytes the alpha mask too.
        if (infoSize >= 52)
            for (int i = 0; i < (infoSize >= 56 ? 4 : 3); ++i)
                putLe(info, masks[size_t(i)], 4);
        // Fills the longer headers with zeros up to the declared size: 68 bytes for a 124-byte
        // header, and nothing for a 40-byte one.
        info.append(QByteArray(infoSize - info.size(), '\0'));
    }
    // With a 40-byte header and compression 3, the three masks follow the header instead. They
    // count towards the pixel offset but not the header size: the 16-bit 5-6-5 picture starts its
    // pixels at 14 + 40 + 12 = 66.
    const int extraMasks = infoSize == 40 && compression == 3 ? 12 : 0;
    const quint32 start = quint32(14 + infoSize + extraMasks + paletteBytes);
    QByteArray file("BM");
    // The total includes data that the caller has yet to append, so dataBytes must match its
    // length exactly.
    putLe(file, start + dataBytes, 4);
    putLe(file, 0, 4);
    putLe(file, start, 4);
    file += info;
    if (extraMasks)
        for (int i = 0; i < 3; ++i)
            putLe(file, masks[size_t(i)], 4);
    return file;
}

// A palette picture: colour table and indices from the seed; index -1 leaves a pixel undefined.
struct Indexed
{
    int w = 0, h = 0, bits = 8;
    std::vector<quint32> colours; // 0xRRGGBB
    std::vector<int> index; // row 0 the top row
    int at(int x, int y) const { return index[size_t(y * w + x)]; }
};

inline Indexed indexedPicture(int w, int h, int bits, int seed)
{
    Indexed p;
    p.w = w, p.h = h, p.bits = bits;
    for (int i = 0; i < (1 << bits); ++i)
        p.colours.push_back(sampleValue(seed, i, 0, 0, 0xffffff));
    // Even rows feed sampleValue the same position for three pixels running, which gives runs. Odd
    // rows use x / 3 + x, that is 0, 1, 2, 4, 5, 6, so neighbours are drawn separately.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            // Runs of one index as well as changing ones, for both kinds of run-length code.
            p.index.push_back(
                int(sampleValue(seed, (x / 3) * ((y % 2) ? 1 : 7) + x * (y % 2), y, 1, (1u << bits) - 1)));
    return p;
}

// Undefined pixels, with index -1, are skipped and stay transparent; the others are opaque.
inline QImage expectedOf(const Indexed &p)
{
    QImage expected = blankExpected(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (const int i = p.at(x, y); i >= 0) {
                const quint32 c = p.colours[size_t(i)];
                setExpected(expected, x, y, uchar(c >> 16), uchar(c >> 8), uchar(c), 255);
            }
    return expected;
}

// Entries are stored blue, green, red. The 12-byte header goes with 3-byte entries, the longer
// ones with 4 bytes, the last being zero.
inline QByteArray bmpPalette(const Indexed &p, int entryBytes)
{
    QByteArray out;
    for (quint32 c : p.colours) {
        out.append(char(c & 0xff)).append(char(c >> 8 & 0xff)).append(char(c >> 16 & 0xff));
        if (entryBytes == 4)
            out.append('\0');
    }
    return out;
}

inline GeneratedPicture bmpIndexed(const char *name, int w, int h, int bits, int seed, int infoSize = 40,
                                   bool topDown = false)
{
    const Indexed p = indexedPicture(w, h, bits, seed);
    // Rows are padded to a multiple of 4 bytes: 17 pixels of 8 bits need 136 bits, which gives 20
    // bytes.
    const int stride = (w * bits + 31) / 32 * 4;
    QByteArray pixels;
    for (int r = 0; r < h; ++r) {
        QByteArray row(stride, '\0');
        // Bitmaps store the bottom row first unless the height is negative, so this choice and the
        // sign passed to bmpHeaders must agree.
        const int y = topDown ? r : h - 1 - r;
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            row[bit / 8] = char(uchar(row[bit / 8]) | (p.at(x, y) << (8 - bits - bit % 8)));
        }
        pixels += row;
    }
    const QByteArray palette = bmpPalette(p, infoSize == 12 ? 3 : 4);
    QByteArray file
        = bmpHeaders(infoSize, w, topDown ? -h : h, bits, 0, int(palette.size()), quint32(pixels.size()));
    return { QString::fromLatin1(name) + QStringLiteral(".bmp"), file + palette + pixels, expectedOf(p) };
}

// Direct colour: 16, 24 or 32 bits, with the masks given (none for 24 bits).
inline GeneratedPicture bmpDirect(const char *name, int w, int h, int bits, std::array<quint32, 4> masks,
                                  int seed, int infoSize, quint32 compression)
{
    const int stride = (w * bits + 31) / 32 * 4;
    QByteArray pixels;
    QImage expected = blankExpected(w, h);
    for (int r = 0; r < h; ++r) {
        QByteArray row(stride, '\0');
        const int y = h - 1 - r;
        for (int x = 0; x < w; ++x) {
            uchar rgba[4];
            quint32 v = 0;
            for (int c = 0; c < 4; ++c) {
                // 24-bit files have no masks, so the usual ones are formed here: 0xff0000, 0xff00
                // and 0xff. Written low byte first, such a pixel comes out as blue, green, red.
                const quint32 m = bits == 24 ? (c < 3 ? 0xff0000u >> (8 * c) : 0) : masks[size_t(c)];
                // A channel without a mask contributes nothing to the stored pixel and reads as
                // 255, which makes a picture without alpha opaque.
                if (!m) {
                    rgba[c] = 255;
                    continue;
                }
                // Finds the lowest bit of the mask, which the test above guarantees to exist. For
                // 0x7e0 the shift is 5 and the largest sample 63. The bits of a mask must be
                // adjacent, or the sample would spill outside it.
                int shift = 0;
                while (!((m >> shift) & 1))
                    ++shift;
                const quint32 top = m >> shift;
                const quint32 s = sampleValue(seed, x, y, c, top);
                v |= s << shift;
                rgba[c] = scaled(s, top);
            }
            if (bits == 32 && masks[3] == 0 && compression == 0)
                rgba[3] = 255;
            for (int b = 0; b < bits / 8; ++b)
                row[x * bits / 8 + b] = char(v >> (8 * b));
            setExpected(expected, x, y, rgba[0], rgba[1], rgba[2], rgba[3]);
        }
        pixels += row;
    }
    // The masks reach the file only with a header of 52 bytes or more, or with compression 3.
    // Without either, the masks passed in must describe the layout a reader assumes by itself.
    QByteArray file = bmpHeaders(infoSize, w, h, bits, compression, 0, quint32(pixels.size()), masks);
    return { QString::fromLatin1(name) + QStringLiteral(".bmp"), file + pixels, expected };
}

// Run-length data written from the picture: runs of equal indices, literals, moves over undefined
// pixels, an end of row when the rest of it is undefined. Quirks: "past" makes every row's last
// run too long (the excess is dropped), "noEnd" leaves out the end-of-bitmap code.
inline QByteArray runLength(const Indexed &p, bool four, bool past, bool noEnd)
{
    QByteArray out;
    auto code = [&](int a, int b) {
        out.append(char(a)).append(char(b));
    };
    // Rows without a defined pixel are counted and their end-of-row codes written once a later row
    // has content. Blank rows at the end of the data therefore produce no codes of their own.
    int pendingRows = 0;
    for (int r = 0; r < p.h; ++r) {
        const int y = p.h - 1 - r;
        int x = 0;
        // One past the last defined pixel, so nothing is written for an undefined tail.
        int last = p.w;
        while (last > 0 && p.at(last - 1, y) < 0)
            --last;
        if (last == 0) {
            ++pendingRows;
            continue;
        }
        for (; pendingRows > 0; --pendingRows)
            code(0, 0);
        int at = 0; // where the decoder stands
        while (x < last) {
            if (p.at(x, y) < 0) {
                ++x;
                continue;
            }
            // Undefined pixels move x but not at. The gap is closed by a move code, whose distance
            // must fit in one byte; its second value is 0 because the move stays within the row.
            if (at < x) {
                code(0, 2);
                code(x - at, 0);
                at = x;
            }
            int n = 1;
            if (four) {
                // A 4-bit run repeats a pair of indices, so each pixel is compared with the one at
                // the same parity: 3, 5, 3, 5 is a single run of 4 with value 0x35. The pixel at n
                // = 1 is compared with itself, hence the separate test for undefined.
                while (x + n < last && n < 255 && p.at(x + n, y) == p.at(x + n % 2, y) && p.at(x + n, y) >= 0)
                    ++n;
            } else {
                while (x + n < last && n < 255 && p.at(x + n, y) == p.at(x, y))
                    ++n;
            }
            // Runs shorter than 3 are left for the literal branch unless they reach the end of the
            // row's defined pixels.
            if (n >= 3 || x + n == last) {
                const bool tail = x + n == last && past;
                const int value = four ? (p.at(x, y) << 4 | (n > 1 ? p.at(x + 1, y) : 0)) : p.at(x, y);
                // The excess applies to 8-bit data: a final run of 4 is written as 9, capped at
                // 255 to fit the count byte. 4-bit runs keep their length, and so does a row that
                // ends in a literal.
                code(tail && !four ? std::min(255, n + 5) : n, value);
            } else {
                // Counts afresh, since a literal takes every defined pixel up to the next gap or
                // the row's end, including any runs among them.
                n = 0;
                QByteArray literal;
                while (x + n < last && p.at(x + n, y) >= 0 && n < 255)
                    ++n;
                // After a zero byte, the values 0, 1 and 2 mean end of row, end of bitmap and
                // move, so a literal needs at least 3 pixels. Shorter stretches become runs of
                // one.
                if (n < 3) {
                    for (int i = 0; i < n; ++i)
                        code(1, four ? p.at(x + i, y) << 4 : p.at(x + i, y));
                } else {
                    code(0, n);
                    for (int i = 0; i < n; i += four ? 2 : 1) {
                        const int v = four ? (p.at(x + i, y) << 4 | (i + 1 < n ? p.at(x + i + 1, y) : 0))
                                           : p.at(x + i, y);
                        literal.append(char(v));
                    }
                    // Literals are padded to an even number of bytes: 5 pixels at 4 bits fill 3
                    // bytes and get one more.
                    if (literal.size() % 2)
                        literal.append('\0');
                    out += literal;
                }
            }
            x += n;
            at = x;
        }
        // The last row needs no such code, as the end-of-bitmap code follows it.
        if (r < p.h - 1)
            code(0, 0); // early when the rest of the row is undefined
    }
    if (!noEnd)
        code(0, 1);
    return out;
}

inline GeneratedPicture bmpRunLength(const char *name, int w, int h, bool four, int seed, double holes,
                                     bool past, bool noEnd)
{
    Indexed p = indexedPicture(w, h, four ? 4 : 8, seed);
    // Knocks out pixels before the data and the expected image are made, as both read p. With
    // holes at 0.3, values below 300 become undefined; sampleValue favours 0, so that is nearer
    // 35% of the pixels. At 1.0 the threshold is 1000, above any value, and at 0 nothing is
    // removed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (sampleValue(seed + 1, x, y, 0, 999) < quint32(holes * 1000))
                p.index[size_t(y * w + x)] = -1;
    const QByteArray data = runLength(p, four, past, noEnd);
    const QByteArray palette = bmpPalette(p, 4);
    // Compression 2 marks 4-bit run-length data and 1 marks 8-bit. The data size is that of the
    // coded bytes, not of the unpacked rows.
    const QByteArray file
        = bmpHeaders(40, w, h, four ? 4 : 8, four ? 2 : 1, int(palette.size()), quint32(data.size()));
    return { QString::fromLatin1(name) + QStringLiteral(".bmp"), file + palette + data, expectedOf(p) };
}

// --- The whole set ---

inline std::vector<GeneratedPicture> generatedPictures()
{
    std::vector<GeneratedPicture> all;
    int seed = 1;
    const int M = PHOTOMETRIC_MINISBLACK, W = PHOTOMETRIC_MINISWHITE, RGB = PHOTOMETRIC_RGB,
              CMYK = PHOTOMETRIC_SEPARATED, PAL = PHOTOMETRIC_PALETTE, SEP = PLANARCONFIG_SEPARATE,
              CON = PLANARCONFIG_CONTIG, UA = EXTRASAMPLE_UNASSALPHA, AA = EXTRASAMPLE_ASSOCALPHA;
    // Filled by position, so a field added to the middle of TiffCase would shift these values. The
    // number after CON or SEP is the sample format, 1 being unsigned; where a line ends in 1, 16,
    // those are the orientation and the tile edge.
    const TiffCase tiffs[] = {
        { "tiff-grey1", 13, 7, 1, 1, M },
        { "tiff-grey1-white", 17, 3, 1, 1, W, CON, 1, -1, COMPRESSION_PACKBITS },
        { "tiff-grey2", 11, 5, 2, 1, M },
        { "tiff-grey4", 7, 9, 4, 1, M, CON, 1, -1, COMPRESSION_LZW },
        { "tiff-grey8-white", 5, 5, 8, 1, W },
        { "tiff-grey16", 19, 4, 16, 1, M, CON, 1, -1, COMPRESSION_ADOBE_DEFLATE },
        { "tiff-grey-alpha16", 9, 6, 16, 2, M, CON, 1, UA },
        { "tiff-palette2", 9, 4, 2, 1, PAL },
        { "tiff-palette4", 9, 4, 4, 1, PAL, CON, 1, -1, COMPRESSION_LZW },
        { "tiff-palette8", 23, 5, 8, 1, PAL },
        { "tiff-rgb8", 1, 1, 8, 3, RGB },
        { "tiff-rgb8-planar", 13, 11, 8, 3, RGB, SEP, 1, -1, COMPRESSION_LZW },
        { "tiff-rgba8-straight", 13, 11, 8, 4, RGB, CON, 1, UA, COMPRESSION_ADOBE_DEFLATE },
        { "tiff-rgba8-premultiplied", 13, 11, 8, 4, RGB, CON, 1, AA },
        { "tiff-rgb16", 7, 13, 16, 3, RGB },
        { "tiff-rgb16-planar", 29, 7, 16, 3, RGB, SEP, 1, -1, COMPRESSION_NONE },
        { "tiff-rgb16-planar-lzw", 29, 7, 16, 3, RGB, SEP, 1, -1, COMPRESSION_LZW },
        { "tiff-rgba16-planar", 17, 9, 16, 4, RGB, SEP, 1, UA, COMPRESSION_ADOBE_DEFLATE },
        { "tiff-rgba16-planar-premultiplied", 17, 9, 16, 4, RGB, SEP, 1, AA },
        { "tiff-cmyk8", 11, 3, 8, 4, CMYK },
        { "tiff-cmyk8-planar", 11, 3, 8, 4, CMYK, SEP },
        { "tiff-cmyk16", 11, 5, 16, 4, CMYK, CON, 1, -1, COMPRESSION_LZW },
        { "tiff-cmyk16-planar", 11, 5, 16, 4, CMYK, SEP },
        { "tiff-grey32-uint", 7, 7, 32, 1, M, CON, SAMPLEFORMAT_UINT },
        { "tiff-rgb32-int", 7, 3, 32, 3, RGB, CON, SAMPLEFORMAT_INT },
        { "tiff-rgb32-float", 9, 5, 32, 3, RGB, CON, SAMPLEFORMAT_IEEEFP, -1, COMPRESSION_ADOBE_DEFLATE },
        { "tiff-rgba32-float-planar", 9, 5, 32, 4, RGB, SEP, SAMPLEFORMAT_IEEEFP, UA },
        { "tiff-grey64-float", 5, 8, 64, 1, M, CON, SAMPLEFORMAT_IEEEFP },
        { "tiff-rgb16-float", 7, 6, 16, 3, RGB, CON, SAMPLEFORMAT_IEEEFP, -1, COMPRESSION_LZW },
        { "tiff-rgb8-tiled", 37, 21, 8, 3, RGB, CON, 1, -1, COMPRESSION_LZW, 1, 16 },
        { "tiff-rgb8-tiled-planar", 37, 21, 8, 3, RGB, SEP, 1, -1, COMPRESSION_NONE, 1, 16 },
        { "tiff-rgb16-tiled-planar", 19, 33, 16, 3, RGB, SEP, 1, -1, COMPRESSION_ADOBE_DEFLATE, 1, 16 },
        { "tiff-cmyk16-tiled", 17, 17, 16, 4, CMYK, CON, 1, -1, COMPRESSION_NONE, 1, 16 },
        { "tiff-float-tiled-planar", 17, 18, 32, 3, RGB, SEP, SAMPLEFORMAT_IEEEFP, -1, COMPRESSION_NONE, 1,
          16 },
    };
    for (const TiffCase &t : tiffs)
        all.push_back(tiffPicture(t, seed++));
    // Horizontal differencing, and the floating-point predictor.
    TiffCase differenced { "tiff-rgb16-planar-predictor", 21, 6, 16, 3, RGB, SEP, 1, -1, COMPRESSION_LZW };
    differenced.predictor = PREDICTOR_HORIZONTAL;
    all.push_back(tiffPicture(differenced, seed++));
    TiffCase floating { "tiff-rgb32-float-predictor", 13, 5, 32, 3, RGB, CON, SAMPLEFORMAT_IEEEFP, -1,
                        COMPRESSION_ADOBE_DEFLATE };
    floating.predictor = PREDICTOR_FLOATINGPOINT;
    all.push_back(tiffPicture(floating, seed++));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // The empty first entry lets the orientation, which starts at 1, serve as the index.
        static const char *const names[] = { "",
                                             "tiff-orientation1",
                                             "tiff-orientation2",
                                             "tiff-orientation3",
                                             "tiff-orientation4",
                                             "tiff-orientation5",
                                             "tiff-orientation6",
                                             "tiff-orientation7",
                                             "tiff-orientation8" };
        // Width and height differ, so a reader that forgets to exchange them gives an image of the
        // wrong size.
        TiffCase t { names[orientation], 7, 4, 8, 3, RGB };
        t.orientation = orientation;
        all.push_back(tiffPicture(t, seed++));
        TiffCase deep { names[orientation], 5, 3, 16, 4, CMYK };
        deep.orientation = orientation;
        GeneratedPicture p = tiffPicture(deep, seed++);
        // Both pictures of an orientation start from the same case name, so this one is renamed to
        // stay distinct, as in "tiff-cmyk16-orientation3.tif".
        p.name.replace(QStringLiteral("orientation"), QStringLiteral("cmyk16-orientation"));
        all.push_back(p);
    }

    // The two optional flags are transparency and then interlacing.
    const PngCase pngs[] = {
        { "png-grey1", 13, 7, 1, PNG_COLOR_TYPE_GRAY },
        { "png-grey2", 11, 3, 2, PNG_COLOR_TYPE_GRAY },
        { "png-grey4", 9, 9, 4, PNG_COLOR_TYPE_GRAY, false, true },
        { "png-grey8-trns", 7, 5, 8, PNG_COLOR_TYPE_GRAY, true },
        { "png-grey16-trns", 7, 5, 16, PNG_COLOR_TYPE_GRAY, true },
        { "png-grey-alpha8", 5, 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA },
        { "png-grey-alpha16", 5, 4, 16, PNG_COLOR_TYPE_GRAY_ALPHA, false, true },
        { "png-rgb8", 1, 1, 8, PNG_COLOR_TYPE_RGB },
        { "png-rgb8-trns", 17, 5, 8, PNG_COLOR_TYPE_RGB, true },
        { "png-rgb16", 3, 19, 16, PNG_COLOR_TYPE_RGB },
        { "png-rgb16-trns", 17, 5, 16, PNG_COLOR_TYPE_RGB, true },
        { "png-rgb16-trns-interlaced", 23, 13, 16, PNG_COLOR_TYPE_RGB, true, true },
        { "png-rgba8", 13, 11, 8, PNG_COLOR_TYPE_RGB_ALPHA },
        { "png-rgba16-interlaced", 31, 9, 16, PNG_COLOR_TYPE_RGB_ALPHA, false, true },
        { "png-palette1", 13, 2, 1, PNG_COLOR_TYPE_PALETTE },
        { "png-palette2-trns", 11, 4, 2, PNG_COLOR_TYPE_PALETTE, true },
        { "png-palette4", 9, 4, 4, PNG_COLOR_TYPE_PALETTE, false, true },
        { "png-palette8-trns", 29, 6, 8, PNG_COLOR_TYPE_PALETTE, true },
        { "png-palette8-trns-interlaced", 2, 9, 8, PNG_COLOR_TYPE_PALETTE, true, true },
    };
    for (const PngCase &t : pngs)
        all.push_back(pngPicture(t, seed++));

    all.push_back(bmpIndexed("bmp-indexed1", 13, 7, 1, seed++));
    all.push_back(bmpIndexed("bmp-indexed2", 11, 3, 2, seed++));
    all.push_back(bmpIndexed("bmp-indexed4", 9, 5, 4, seed++));
    all.push_back(bmpIndexed("bmp-indexed8", 1, 1, 8, seed++));
    all.push_back(bmpIndexed("bmp-indexed8-topdown", 17, 6, 8, seed++, 40, true));
    all.push_back(bmpIndexed("bmp-os2-indexed8", 7, 5, 8, seed++, 12));
    all.push_back(bmpIndexed("bmp-v5-indexed4", 7, 5, 4, seed++, 124));
    all.push_back(bmpDirect("bmp-rgb24", 7, 5, 24, {}, seed++, 40, 0));
    all.push_back(bmpDirect("bmp-os2-rgb24", 3, 2, 24, {}, seed++, 12, 0));
    all.push_back(bmpDirect("bmp-rgb555", 9, 4, 16, { 0x7c00, 0x3e0, 0x1f, 0 }, seed++, 40, 0));
    all.push_back(bmpDirect("bmp-rgb565", 9, 4, 16, { 0xf800, 0x7e0, 0x1f, 0 }, seed++, 40, 3));
    all.push_back(bmpDirect("bmp-argb4444", 9, 4, 16, { 0xf00, 0xf0, 0xf, 0xf000 }, seed++, 56, 3));
    all.push_back(bmpDirect("bmp-xrgb32", 5, 5, 32, { 0xff0000, 0xff00, 0xff, 0 }, seed++, 40, 0));
    all.push_back(
        bmpDirect("bmp-argb32-v5", 5, 5, 32, { 0xff0000, 0xff00, 0xff, 0xff000000 }, seed++, 124, 3));
    // The same 10-bit masks are tried in both places: after the 40-byte header here, and inside
    // the 108-byte header in the next case.
    all.push_back(bmpDirect("bmp-rgb101010", 11, 3, 32, { 0x3ff00000, 0xffc00, 0x3ff, 0 }, seed++, 40, 3));
    all.push_back(
        bmpDirect("bmp-rgb101010-v4", 11, 3, 32, { 0x3ff00000, 0xffc00, 0x3ff, 0 }, seed++, 108, 3));
    for (bool four : { false, true }) {
        const char *prefix = four ? "bmp-rle4" : "bmp-rle8";
        const QString p = QString::fromLatin1(prefix);
        // Captures seed by reference, so these pictures continue the common numbering. The prefix
        // keeps the two depths apart, as in "bmp-rle4-holes.bmp".
        auto add = [&](const char *what, int w, int h, double holes, bool past, bool noEnd) {
            GeneratedPicture g = bmpRunLength(what, w, h, four, seed++, holes, past, noEnd);
            g.name = p + u'-' + g.name;
            all.push_back(g);
        };
        add("whole", 23, 7, 0, false, false);
        add("holes", 19, 9, 0.3, false, false);
        add("mostly-empty", 13, 11, 0.9, false, false);
        add("runs-past-rows", 17, 5, 0, true, false);
        add("no-end", 11, 6, 0.2, false, true);
        // With nothing defined, the pixel data is just the end-of-bitmap code and the expected
        // image is wholly transparent.
        add("empty", 9, 4, 1.0, false, false);
        add("one-pixel", 1, 1, 0, false, false);
    }
    return all;
}

} // namespace lustrava::testing

/*
 * Turns rows of Photoshop samples, one row per channel, into interleaved QImage scanlines. A
 * PixelLayout steers it all: channelsRead says how many rows a caller must supply, outputFormat
 * names the image format they become, and convertRow picks a converter by depth. The converters
 * ask outputFormat again how many components to write, so the scanline must belong to an image of
 * that same format. unpackBits is an earlier, separate step that expands a compressed row to the
 * rowBytes length the converters read. Nothing is kept between calls.
 */
#include "platform/codecs/PsdPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lustrava::psd {

int colourChannels(int mode)
{
    switch (mode) {
    case Rgb:
    case Lab:
        return 3;
    case Cmyk:
        return 4;
    default:
        return 1;
    }
}

// The alpha row comes last, at index colourChannels(mode), which is where both converters look for
// it.
int channelsRead(const PixelLayout &layout)
{
    return colourChannels(layout.mode) + (layout.alpha ? 1 : 0);
}

QImage::Format outputFormat(const PixelLayout &layout)
{
    switch (layout.mode) {
    case Bitmap:
        return QImage::Format_Grayscale8;
    case Indexed:
        return layout.transparentIndex >= 0 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    case Grayscale:
    case Duotone:
        // Gray with alpha has no format of its own here, so it leaves the switch and becomes RGBA
        // with the gray repeated in three components.
        if (!layout.alpha)
            return layout.depth >= 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
        break;
    default:
        break;
    }
    if (layout.depth >= 16)
        return layout.alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    return layout.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
}

qint64 rowBytes(int depth, qint64 width)
{
    // Bitmap rows are rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, while 10
    // pixels of 16 bits take 20.
    return depth == 1 ? (width + 7) / 8 : width * (depth / 8);
}

bool unpackBits(const uchar *src, qint64 srcSize, uchar *dst, qint64 dstSize)
{
    qint64 in = 0;
    qint64 out = 0;
    // Every step consumes at least one source byte, so the loop ends.
    while (out < dstSize) {
        if (in >= srcSize)
            return false;
        // The header is signed. 2 copies the next 3 bytes as they are, -2 repeats the next byte 3
        // times, and -128 does nothing but use up its own byte.
        const int header = static_cast<signed char>(src[in++]);
        if (header >= 0) {
            const qint64 count = header + 1;
            if (count > srcSize - in || count > dstSize - out)
                return false;
            std::memcpy(dst + out, src + in, size_t(count));
            in += count;
            out += count;
        } else if (header != -128) {
            const qint64 count = 1 - header;
            if (in >= srcSize || count > dstSize - out)
                return false;
            std::memset(dst + out, src[in++], size_t(count));
            out += count;
        }
    }
    // Some writers pad a row; what is left over is ignored.
    return true;
}

namespace {

template<int Depth>
unsigned sampleAt(const uchar *row, qint64 x)
{
    if constexpr (Depth == 16)
        return unsigned(row[2 * x]) << 8 | row[2 * x + 1];
    else
        return row[x];
}

// a * b / max, rounded: the product of two coverages.
template<unsigned Max>
unsigned multiply(unsigned a, unsigned b)
{
    // Unsigned 32-bit arithmetic just suffices at 16 bits: 65535 * 65535 + 32767 is 4294868992,
    // below 2^32.
    return (a * b + Max / 2) / Max;
}

// Photoshop blends the merged image with white where it is transparent; this takes the white out.
template<unsigned Max>
unsigned unmatte(unsigned c, unsigned a)
{
    if (a == 0)
        return 0;
    if (a >= Max)
        return c;
    // The stored value is colour * a / Max + (Max - a), so the white share goes first and the rest
    // is scaled back up. With Max 255, c 191 and a 128: 191 - 127 = 64, and 64 * 255 / 128 rounds
    // to 128. The subtraction is signed because c can be smaller than the white share.
    const qint64 over = qint64(c) - qint64(Max - a);
    if (over <= 0)
        return 0;
    return unsigned(std::min<qint64>(Max, (over * Max + a / 2) / a));
}

// Has to agree with outputFormat: the default stands for RGBA8888, RGBX64 and RGBA64, and a new
// three-component format would need its own case.
int componentsOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return 1;
    case QImage::Format_RGB888:
        return 3;
    default:
        return 4;
    }
}

// Linear light (0 to 1) in the sRGB encoding.
double encodeSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// CIE L*a*b* (D50, as Photoshop keeps it) to sRGB, each 0 to 1; Bradford-adapted to D65.
void labToSrgb(double l, double a, double b, double rgb[3])
{
    // Undoes the CIE lightness curve, a cube above delta and a straight line below it.
    const auto inverse = [](double t) {
        constexpr double delta = 6.0 / 29.0;
        return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
    };
    const double fy = (l + 16) / 116;
    // 0.9642 and 0.8249 are the D50 white point with Y = 1, so L = 100 with a = b = 0 ends up as
    // white.
    const double x = 0.9642 * inverse(fy + a / 500), y = inverse(fy), z = 0.8249 * inverse(fy - b / 200);
    rgb[0] = encodeSrgb(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
    rgb[1] = encodeSrgb(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
    rgb[2] = encodeSrgb(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

// 32-bit documents hold linear light as big-endian floats: colours are encoded as sRGB, opacity
// is taken as it is, both clamped to 0..1 and kept at 16 bits.
void convertFloat(const PixelLayout &l, const uchar *const *rows, quint16 *out)
{
    const int components = componentsOf(outputFormat(l));
    const int colours = colourChannels(l.mode);
    const auto sample = [&](int c, qint64 x) {
        const uchar *p = rows[c] + 4 * x;
        // Built with shifts, so the result does not depend on the byte order of the machine.
        const quint32 bits = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        float v;
        std::memcpy(&v, &bits, 4);
        // A NaN would pass through std::clamp unchanged and leave std::lround without a defined
        // result.
        return std::isnan(v) ? 0.0 : double(v);
    };
    const auto word = [](double v) {
        return quint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
    };
    for (qint64 x = 0; x < l.width; ++x) {
        const double r = encodeSrgb(sample(0, x));
        const double g = colours == 3 ? encodeSrgb(sample(1, x)) : r;
        const double b = colours == 3 ? encodeSrgb(sample(2, x)) : r;
        *out++ = word(r);
        if (components == 1)
            continue;
        *out++ = word(g);
        *out++ = word(b);
        // Without alpha the format is RGBX64, whose fourth word still has to be written, as
        // opaque.
        if (components == 4)
            *out++ = l.alpha ? word(sample(colours, x)) : 65535;
    }
}

// T is the output sample and Depth the input sample size. Bitmap rows use the 8-bit version too,
// since their case picks out the bits itself.
template<typename T, int Depth>
void convert(const PixelLayout &l, const uchar *const *rows, T *out)
{
    constexpr unsigned max = Depth == 16 ? 65535 : 255;
    const int components = componentsOf(outputFormat(l));
    const int alphaChannel = colourChannels(l.mode);
    for (qint64 x = 0; x < l.width; ++x) {
        unsigned r, g, b;
        unsigned a = max;
        switch (l.mode) {
        case Rgb:
            r = sampleAt<Depth>(rows[0], x);
            g = sampleAt<Depth>(rows[1], x);
            b = sampleAt<Depth>(rows[2], x);
            break;
        case Cmyk: {
            // Photoshop stores ink inverted (max = no ink), so each value is already the light left.
            const unsigned k = sampleAt<Depth>(rows[3], x);
            r = multiply<max>(sampleAt<Depth>(rows[0], x), k);
            g = multiply<max>(sampleAt<Depth>(rows[1], x), k);
            b = multiply<max>(sampleAt<Depth>(rows[2], x), k);
            break;
        }
        case Lab: {
            // L from 0 to 100; a and b centred on the middle value, 255 steps across.
            double rgb[3];
            // The neutral value gives exactly 0 at both depths: 128 * 255 / 255 - 128, and 32896 *
            // 255 / 65535 - 128.
            labToSrgb(sampleAt<Depth>(rows[0], x) * 100.0 / max,
                      sampleAt<Depth>(rows[1], x) * 255.0 / max - 128,
                      sampleAt<Depth>(rows[2], x) * 255.0 / max - 128, rgb);
            r = unsigned(std::lround(rgb[0] * max));
            g = unsigned(std::lround(rgb[1] * max));
            b = unsigned(std::lround(rgb[2] * max));
            break;
        }
        case Indexed: {
            // The palette is planar, so entry 5 has its red at 5, its green at 261 and its blue at
            // 517. A transparentIndex of -1 matches no entry.
            const int i = rows[0][x];
            r = l.palette[i];
            g = l.palette[256 + i];
            b = l.palette[512 + i];
            if (i == l.transparentIndex)
                a = 0;
            break;
        }
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 7 - 2
        // = 5.
        case Bitmap:
            // A set bit is black ink.
            r = g = b = (rows[0][x >> 3] >> (7 - (x & 7)) & 1) ? 0 : max;
            break;
        default:
            r = g = b = sampleAt<Depth>(rows[0], x);
            break;
        }
        if (l.alpha) {
            a = sampleAt<Depth>(rows[alphaChannel], x);
            // Must follow the colour conversion, because the white was mixed into the final
            // colours; it also needs the alpha just read.
            if (l.matted) {
                r = unmatte<max>(r, a);
                g = unmatte<max>(g, a);
                b = unmatte<max>(b, a);
            }
        }
        if (components == 1) {
            *out++ = T(r);
            continue;
        }
        *out++ = T(r);
        *out++ = T(g);
        *out++ = T(b);
        if (components == 4)
            *out++ = T(a);
    }
}

} // namespace

// Depth 1 and depth 8 share the last branch. The 16-bit casts rely on QImage aligning its
// scanlines to 4 bytes.
void convertRow(const PixelLayout &layout, const uchar *const *channelRows, uchar *scanline)
{
    if (layout.depth == 32)
        convertFloat(layout, channelRows, reinterpret_cast<quint16 *>(scanline));
    else if (layout.depth == 16)
        convert<quint16, 16>(layout, channelRows, reinterpret_cast<quint16 *>(scanline));
    else
        convert<uchar, 8>(layout, channelRows, scanline);
}

} // namespace lustrava::psd

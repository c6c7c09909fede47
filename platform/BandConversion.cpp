/*
 * Converts, flattens and turns pictures a few rows at a time, with parallelRows spreading the
 * rows. converted() and convert() go through convertPieces(), which wraps some rows as an image
 * without copying them, runs a conversion step on it and copies the result into the target.
 * flattened() starts from converted() and then blends by hand; upright() moves pixels itself
 * unless they are smaller than a byte. The target's memory is fetched before the bands start,
 * because QImage::bits() may detach and must not do so on several threads. Failure ends in a null
 * image.
 */
#include "BandConversion.h"

#include "Parallel.h"

#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lustrava::BandConversion {

namespace {

// Qt converts on the calling thread what holds less than 64 KiB, or a single row.
constexpr qsizetype pieceBytes = 32 * 1024;

// Rows of 4000 bytes give 8 to a piece; rows of 40000 bytes give 0, raised to 1. The inner max
// keeps a zero stride from dividing by zero.
int rowsPerPiece(qsizetype bytesPerLine)
{
    return int(std::max<qsizetype>(1, pieceBytes / std::max<qsizetype>(1, bytesPerLine)));
}

// Rows [first, first + count) of source as an image of their own, sharing its memory.
QImage rowsOf(const QImage &source, int first, int count)
{
    // The const pointer makes this a read-only view, so Qt copies before any write to it. The view
    // must not outlive source, which owns the pixels.
    QImage rows(source.constScanLine(first), source.width(), count, source.bytesPerLine(), source.format());
    if (source.colorCount() > 0)
        rows.setColorTable(source.colorTable());
    rows.setColorSpace(source.colorSpace());
    return rows;
}

// Colour space and colour table are left out: the right ones depend on the conversion, so the
// callers set them.
void copyFacts(const QImage &from, QImage &to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setOffset(from.offset());
    to.setDevicePixelRatio(from.devicePixelRatio());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

// The rows of each piece converted by step and copied into target, which has source's size; target may
// be source itself when a row keeps its size.
template<typename Step>
bool convertPieces(const QImage &source, uchar *target, qsizetype targetBytesPerLine, qsizetype rowBytes,
                   Step step)
{
    // Sized by the wider of the two strides: 1000 pixels take about 125 bytes at one bit but 4000
    // at 32 bits, and the result has to stay small too.
    const int rows = rowsPerPiece(std::max(source.bytesPerLine(), targetBytesPerLine));
    // Shared by the bands so that one failure stops the others early. Rows already written stay
    // written, so after false the target is a mixture and callers drop it.
    std::atomic<bool> failed { false };
    parallelRows(
        source.height(),
        [&](int begin, int end) {
            for (int y = begin; y < end && !failed.load(std::memory_order_relaxed); y += rows) {
                const int count = std::min(rows, end - y);
                const QImage piece = step(rowsOf(source, y, count));
                // A result with rows shorter than rowBytes would be read past its end by the copy
                // below.
                if (piece.isNull() || piece.bytesPerLine() < rowBytes) {
                    failed = true;
                    return;
                }
                // Copied row by row, as the piece and the target may pad their rows differently.
                for (int k = 0; k < count; ++k)
                    std::memcpy(target + qsizetype(y + k) * targetBytesPerLine, piece.constScanLine(k),
                                size_t(rowBytes));
            }
        },
        std::max(1, rows));
    return !failed;
}

// Bytes that hold pixels, without the row's padding, rounded up: 10 pixels at 1 bit take (10 + 7)
// / 8 = 2 bytes.
qsizetype rowBytesOf(int width, QImage::Format format)
{
    return (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
}

} // namespace

QImage converted(const QImage &source, QImage::Format format)
{
    if (source.isNull())
        return {};
    // Nothing to convert: the returned image shares its pixels with source.
    if (source.format() == format)
        return source;
    QImage target(source.size(), format);
    if (target.isNull())
        return {};
    copyFacts(source, target);
    target.setColorSpace(source.colorSpace());
    uchar *bits = target.bits();
    if (!convertPieces(source, bits, target.bytesPerLine(), rowBytesOf(source.width(), format),
                       [format](const QImage &piece) { return piece.convertToFormat(format); }))
        return {};
    return target;
}

void convert(QImage &image, const QColorSpace &space, QImage::Format format)
{
    if (image.isNull())
        return;
    // Colours change only when both spaces are known and differ. A picture without a valid space
    // is merely reformatted and keeps what it has.
    const bool recolour = space.isValid() && image.colorSpace().isValid() && image.colorSpace() != space;
    if (!recolour) {
        if (image.format() == format)
            return;
        // Another pixel size, or pixels that are indices into a colour table, cannot be rewritten
        // where they lie.
        if (image.depth() != QImage::toPixelFormat(format).bitsPerPixel() || image.colorCount() > 0) {
            image = converted(image, format);
            return;
        }
    }
    // Colours first, format second. The colour conversion may hand back a format of its own
    // choosing, so the second step runs only if it is still needed.
    const auto step = [&space, format, recolour](const QImage &piece) {
        if (!recolour)
            return piece.convertToFormat(format);
        QImage done = piece.convertedToColorSpace(space);
        return done.format() == format ? done : done.convertToFormat(format);
    };
    const qsizetype rowBytes = rowBytesOf(image.width(), format);
    // With equal pixel sizes a converted row covers exactly the bytes it came from, which its
    // piece has already read, so no band overwrites rows another has yet to convert.
    const bool inPlace
        = image.depth() == QImage::toPixelFormat(format).bitsPerPixel() && image.colorCount() == 0;
    if (inPlace) {
        uchar *bits = image.bits(); // detached once, before the bands write to it
        // Source and target are the same memory here. On failure some rows are converted and some
        // are not, so the picture is given up.
        if (bits == nullptr || !convertPieces(image, bits, image.bytesPerLine(), rowBytes, step)) {
            image = QImage();
            return;
        }
        // Only the label changes: the bytes are already in the new format. Qt allows this only
        // between formats of equal depth, which inPlace has established.
        image.reinterpretAsFormat(format);
    } else {
        QImage target(image.size(), format);
        if (target.isNull()) {
            image = QImage();
            return;
        }
        copyFacts(image, target);
        if (!convertPieces(image, target.bits(), target.bytesPerLine(), rowBytes, step)) {
            image = QImage();
            return;
        }
        image = std::move(target);
    }
    // Set last, since the pieces take their source space from image while they are converted, and
    // a new target has had none set so far.
    image.setColorSpace(recolour ? space : image.colorSpace());
}

QImage flattened(const QImage &source, QRgb colour)
{
    // Shares the source's pixels if they already have this format; they are only read below.
    const QImage premultiplied = converted(source, QImage::Format_RGBA8888_Premultiplied);
    if (premultiplied.isNull())
        return {};
    QImage target(source.size(), QImage::Format_RGB32);
    if (target.isNull())
        return {};
    copyFacts(source, target);
    const uint under[3] = { uint(qRed(colour)), uint(qGreen(colour)), uint(qBlue(colour)) };
    // x × a / 255 rounded, as Qt's source-over has it.
    const auto scaled = [](uint x, uint a) {
        // For x = 200 and a = 127: t = 25400, t >> 8 = 99, and (25400 + 99 + 128) >> 8 = 100,
        // where the exact quotient is 99.6.
        const uint t = x * a;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    parallelRows(
        source.height(),
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const uchar *s = premultiplied.constScanLine(y);
                QRgb *d = reinterpret_cast<QRgb *>(bits + qsizetype(y) * stride);
                for (int x = 0; x < source.width(); ++x, s += 4) {
                    // The share of the background that shows through. Source 100 with alpha 128
                    // over 200 leaves rest = 127 and gives 100 + 100 = 200. The clamp matters when
                    // a channel is larger than its alpha.
                    const uint rest = 255 - s[3];
                    uint c[3];
                    for (int k = 0; k < 3; ++k)
                        c[k] = std::min<uint>(255, s[k] + scaled(under[k], rest));
                    // Source pixels are read as bytes R, G, B, A, but RGB32 is a 32-bit value;
                    // qRgb puts the channels in place for either byte order and sets alpha to 255.
                    d[x] = qRgb(int(c[0]), int(c[1]), int(c[2]));
                }
            }
        },
        std::max(1, rowsPerPiece(stride)));
    return target;
}

QImage upright(const QImage &image, int orientation)
{
    if (image.isNull() || orientation < 2 || orientation > 8)
        return image;
    if (image.depth() < 8) {
        // Orientation 2 mirrors horizontally only, 4 vertically only, and 3 both ways.
        if (orientation <= 4)
            return image.mirrored(orientation != 4, orientation != 2);
        // In the order of orientations 5 to 8, hence the index orientation - 5. Qt shifts the
        // result back to the origin, so no offsets are given.
        const QTransform turns[] = { QTransform(0, 1, 1, 0, 0, 0), QTransform().rotate(90),
                                     QTransform(0, -1, -1, 0, 0, 0), QTransform().rotate(270) };
        return image.transformed(turns[orientation - 5]);
    }
    const int w = image.width();
    const int h = image.height();
    // Orientations from 5 on swap width and height.
    const bool across = orientation >= 5;
    QImage target(across ? h : w, across ? w : h, image.format());
    if (target.isNull())
        return {};
    copyFacts(image, target);
    target.setColorSpace(image.colorSpace());
    // Pixels of an indexed picture are copied as indices and mean nothing without the table.
    if (image.colorCount() > 0)
        target.setColorTable(image.colorTable());
    const int bytes = image.depth() / 8;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const int tw = target.width();
    // Where target pixel (x, y) comes from.
    const auto from = [orientation, w, h](int x, int y) -> std::pair<int, int> {
        switch (orientation) {
        case 2:
            return { w - 1 - x, y };
        case 3:
            return { w - 1 - x, h - 1 - y };
        case 4:
            return { x, h - 1 - y };
        case 5:
            return { y, x };
        // For a 3 × 2 picture the target is 2 × 3, and its pixel (0, 0) comes from (0, 1): the
        // bottom left corner moves to the top left, a clockwise turn.
        case 6:
            return { y, h - 1 - x };
        case 7:
            return { w - 1 - y, h - 1 - x };
        default:
            return { w - 1 - y, x };
        }
    };
    parallelRows(
        target.height(),
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                uchar *d = bits + qsizetype(y) * stride;
                for (int x = 0; x < tw; ++x, d += bytes) {
                    const auto [sx, sy] = from(x, y);
                    // Copied as plain bytes, so any pixel size of whole bytes works, 3-byte ones
                    // included.
                    std::memcpy(d, image.constScanLine(sy) + qsizetype(sx) * bytes, size_t(bytes));
                }
            }
        },
        std::max(1, rowsPerPiece(stride)));
    return target;
}

} // namespace lustrava::BandConversion

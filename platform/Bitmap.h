#pragma once

#include <QImage>

namespace lustrava {

// How (and whether) a bitmap carries alpha, in the graphics library's terms.
enum class AlphaInfo {
    None,
    PremultipliedLast,
    PremultipliedFirst,
    Last,
    First,
    NoneSkipLast,
    NoneSkipFirst,
    Only,
};

enum class ColorModel { DeviceRGB, Gray, Other };

// An immutable bitmap image. A default-constructed Bitmap is "none".
// The pixels are shared between copies; nothing ever writes to them after construction.
class Bitmap
{
public:
    Bitmap() = default;
    explicit Bitmap(QImage image);

    bool isNull() const { return m_image.isNull(); }
    explicit operator bool() const { return !isNull(); }

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    int bitsPerComponent() const;
    int bitsPerPixel() const { return m_image.depth(); }
    qsizetype bytesPerRow() const { return m_image.bytesPerLine(); }
    AlphaInfo alphaInfo() const;
    ColorModel colorSpace() const;
    bool hasAlpha() const { return m_image.hasAlphaChannel(); }

    const uchar *bits() const { return m_image.constBits(); }
    const uchar *row(int y) const { return m_image.constScanLine(y); }
    qsizetype byteCount() const { return m_image.sizeInBytes(); }
    // A copy of the pixel bytes, rows as laid out in memory.
    QByteArray copyData() const;

    const QImage &image() const { return m_image; }

    // The layout of every bitmap the program makes: RGBA, 8 bits, premultiplied, rows of width * 4 bytes.
    bool isResultLayout() const { return m_image.format() == QImage::Format_RGBA8888_Premultiplied; }
    Bitmap toResultLayout() const;

private:
    QImage m_image;
};

// Allocates an image in the result layout, zeroed (fully transparent) unless the caller will write
// every byte itself; a null image when the size is refused: not positive, more than maxCanvasPixels,
// or out of memory. A large image is mapped with huge pages unless asked for small ones: fewer faults
// and TLB misses for a buffer read across its rows, but each fresh huge page can cost more to come by
// than the faults it saves (a virtual machine's host backs it only when first touched), which a buffer
// written once front to back, like a decoded picture, never wins back.
enum class Contents { Zeroed, Uninitialized };
enum class Pages { Huge, Small };
QImage allocateResultImage(int width, int height, Contents contents = Contents::Zeroed,
                           Pages pages = Pages::Huge);

// The largest bitmap the program builds, in pixels: four bytes each, so 2.4 GB at the most.
constexpr qint64 maxCanvasPixels = 600'000'000;

} // namespace lustrava

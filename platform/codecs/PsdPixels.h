#pragma once

#include <QImage>

// Pixel-level pieces of the Photoshop reader: PackBits rows and channel-to-pixel conversion.
namespace lustrava::psd {

enum ColourMode {
    Bitmap = 0,
    Grayscale = 1,
    Indexed = 2,
    Rgb = 3,
    Cmyk = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9,
};

struct PixelLayout
{
    int mode = Rgb;
    int depth = 8;
    qint64 width = 0;
    bool alpha = false; // the first channel after the colour channels is transparency
    bool matted = false; // colours were blended with white where the picture is transparent
    const uchar *palette = nullptr; // 768 bytes, all reds, then greens, then blues
    int transparentIndex = -1;
};

int colourChannels(int mode);
int channelsRead(const PixelLayout &layout);
QImage::Format outputFormat(const PixelLayout &layout);

// Bytes of one channel row: packed bits for bitmap mode, big-endian samples otherwise.
qint64 rowBytes(int depth, qint64 width);

// Unpacks one PackBits row; false unless it fills dst exactly without reading past src.
bool unpackBits(const uchar *src, qint64 srcSize, uchar *dst, qint64 dstSize);

// One scanline of outputFormat(layout) from the rows of channelsRead(layout) channels.
void convertRow(const PixelLayout &layout, const uchar *const *channelRows, uchar *scanline);

} // namespace lustrava::psd

/*
 * Builds small RGBA bitmaps, random or of one colour, and reads or compares them byte by byte,
 * four bytes to a pixel.
 */
#pragma once

#include "platform/Bitmap.h"

#include <QImage>

#include <cstdint>
#include <random>

namespace lustrava::testing {

// A w x h result-layout bitmap of seeded random premultiplied pixels (alpha 255 when opaque).
inline Bitmap randomBitmap(int w, int h, uint32_t seed, bool opaque = false)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Opaque pictures draw no alpha, so the same seed gives them other colours.
            const int a = opaque ? 255 : int(rng() % 256);
            // Premultiplied colour may not exceed alpha: an alpha of 100 allows 0 to 100.
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = uchar(a == 0 ? 0 : rng() % (a + 1));
            row[x * 4 + 3] = uchar(a);
        }
    }
    return Bitmap(image);
}

// Stores the channels as given, so r, g and b must already be multiplied by a.
inline Bitmap solidBitmap(int w, int h, uchar r, uchar g, uchar b, uchar a)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return Bitmap(image);
}

inline const uchar *pixel(const Bitmap &b, int x, int y)
{
    return b.row(y) + x * 4;
}

inline bool sameBytes(const Bitmap &a, const Bitmap &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Compares row by row over width * 4 bytes, leaving any row padding out.
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.row(y), b.row(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

} // namespace lustrava::testing

#pragma once

#include "Bitmap.h"
#include "Homography.h"
#include "PictureRows.h"

#include <optional>
#include <vector>

namespace lustrava {

// Where the rendered pixels lie: a Wr x Hr bitmap whose lower-left corner is at (x0, y0) of the plane.
// Pixel (i, j), j counted from the top row, has its centre at (x0 + i + 0.5, y0 + Hr - j - 0.5).
struct RenderTarget
{
    double x0 = 0;
    double y0 = 0;
    int width = 0;
    int height = 0;
};

// The whole pixels an extent renders to: trunc(width) x trunc(height), lower-left corner at the
// extent's. None when that is no pixel, or more than a bitmap may hold (maxCanvasPixels).
std::optional<RenderTarget> wholePixelTarget(const QRectF &extent);

// Resamples a result-layout source (extent (0, 0, w, h)) through an axis-aligned mapping from the
// target's plane to the source's: box filter along an axis that shrinks, linear along one that grows,
// a plain copy where pixel centres land on pixel centres. Transparent outside the source's extent.
Bitmap resampleAxisAligned(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target);
// The same resample of the picture the rows make, with the bytes resampleAxisAligned gives for the whole
// of it: made in bands of output rows, each asking the rows for only the source rows it reads, so the
// whole source never exists.
Bitmap resampleAxisAligned(const PictureRows &source, const Homography &planeToSource,
                           const RenderTarget &target);

// One source row of a vertical pass and its weight in 1/16384.
struct RowTap
{
    int index;
    int weight;
};

// The rows of a render through a mapping that only moves or scales vertically (the source's own
// columns, resampled along y), made one at a time on demand: a caller that consumes rows in turn
// never needs the whole picture. Whole-row picks come straight from the source.
class RowSource
{
public:
    // None unless the mapping keeps the source's columns as they are.
    static std::optional<RowSource> make(const Bitmap &source, const Homography &planeToSource,
                                         const RenderTarget &target);
    int width() const { return m_source.width(); }
    int height() const { return m_height; }
    // Row j (top first): the source row itself, or the row made into scratch (width() * 4 bytes).
    const uchar *row(int j, uchar *scratch) const;
    // Pixels [first, first + count) of row j, made into out (count * 4 bytes); the same bytes as row().
    void span(int j, int first, int count, uchar *out) const;
    // Pixels [first, first + count) of row j: in the source itself where the row is one of its rows,
    // else made into scratch (count * 4 bytes), as span() makes them.
    const uchar *spanAt(int j, int first, int count, uchar *scratch) const;
    // Asks the processor to fetch the source pixels that span() of those pixels reads.
    void prefetch(int j, int first, int count) const;

    // The bytes its table of the rows' taps holds: none for a narrow source.
    qsizetype tableBytes() const
    {
        return qsizetype(m_begin.capacity() * sizeof(int) + m_taps.capacity() * sizeof(RowTap));
    }

    // Each row's taps as a table (m_begin, m_taps), or none: a source narrower than this many pixels has
    // its rows' taps made as each row is asked for, so that no table of rows outweighs their pixels.
    static constexpr int narrowestTabled = 64;

private:
    struct Taps
    {
        const RowTap *taps;
        int count;
    };
    Taps tapsOf(int j) const;

    Bitmap m_source;
    int m_height = 0;
    std::vector<int> m_begin;
    std::vector<RowTap> m_taps;
    // The vertical mapping, for the taps made on demand.
    double m_scale = 0, m_offset = 0, m_origin = 0;
};

// Bilinear resampling through any projective mapping from the target's plane to the source's; samples
// outside the source are transparent, which gives the warped figure a soft one-pixel edge.
Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target);

// Whether every pixel centre of the target lands within a hair of a source pixel centre at one
// whole-pixel offset (dx, dy); then the bilinear weights all quantise to 0 or 256 and a warp is a copy.
bool isWholePixelShift(const Homography &h, const RenderTarget &t, int sourceHeight, int *dx, int *dy);

} // namespace lustrava

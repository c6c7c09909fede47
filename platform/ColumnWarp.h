#pragma once

#include "Bitmap.h"
#include "Homography.h"
#include "Resample.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lustrava {

// A canvas that is never made whole: width x height, transparent but for a bitmap at (topX, topY) (rows
// counted from the top) and the bottom rows [height - bottomHeight, height), whose pixels bottomBlock
// makes a block at a time. Top and bottom do not overlap.
struct ComposedCanvas
{
    int width = 0;
    int height = 0;
    Bitmap top; // result layout
    int topX = 0;
    int topY = 0;
    int bottomHeight = 0;
    // Writes the bottom rows [firstRow, firstRow + rows) (counted from the first bottom row) into out,
    // rows stride bytes apart, the first column of out being column first: of row k, the columns
    // [spans[k].first, spans[k].second), within [first, first + count). Called from several threads at once.
    std::function<void(int first, int count, int firstRow, int rows, uchar *out, qsizetype stride,
                       const std::pair<int, int> *spans)>
        bottomBlock;
};

// warpProjective through a mapping that keeps vertical lines vertical (a tilt about a vertical axis),
// made a band of output rows at a time. Each output column then reads one pair of source columns with
// one weight, so a block of output is the horizontal blend of the source rows it reads, then the
// vertical blend of those: the integer steps of sampling each pixel's 2 x 2 block, so the same bytes, in
// any banding and on any number of threads.
class ColumnWarp
{
public:
    // None with the plain kernels, when the mapping moves vertical lines off the vertical, or when the
    // canvas does not hold together.
    static std::optional<ColumnWarp> make(ComposedCanvas canvas, const Homography &planeToSource,
                                          const RenderTarget &target);
    int width() const { return m_target.width; }
    int height() const { return m_target.height; }
    // Rows [first, first + count) into out, rows stride bytes apart; every byte of them is written. May
    // be called from several threads at once.
    void render(int first, int count, uchar *out, qsizetype stride) const;
    // Pixels [first, first + count) of row j into out, the bytes render gives them: only the tiles that
    // hold them are made.
    void renderSpan(int j, int first, int count, uchar *out) const;
    // Every row, in bands on the thread pool; none when memory runs out.
    Bitmap image() const;

    // What a group of four output columns reads: the column weights laid out for the blend, and where
    // the four pairs of source pixels lie. Public for the kernels only.
    struct alignas(64) Group
    {
        int16_t weights[16]; // each column's wx for its four channels
        // The left pixels of columns 0 and 1, their right ones, then those of 2 and 3, counted from lo.
        uint8_t pick[8];
        int lo = 0, hi = 0; // the leftmost and rightmost left pixel
        bool inside = false; // all four columns sample the canvas
        bool near = false; // all eight pixels lie within eight of lo
        int reach = 0; // the column after the last one its pixels are read from at once
        int run = 0; // this and the groups inside after it whose lo and reach rise
    };

    // The tables of output columns [i0, i0 + count), count a multiple of sixteen (columns past the
    // width are zero): built for each tile as the warp walks them, so that no table grows with the
    // picture's width. Public for tests.
    struct ColumnTable
    {
        std::vector<double> r, dX;
        std::vector<int32_t> x0, wx, inside; // inside: -1 where the column samples the canvas, else 0
        std::vector<Group> groups;
        size_t bytes() const;
    };
    void columnsOf(int i0, int count, ColumnTable &out) const;

private:
    struct Block;
    void renderBlock(int j0, int j1, int i0, int i1, uchar *out, qsizetype stride, Block &scratch) const;
    void renderPixels(int j0, int j1, int i0, int i1, uchar *out, qsizetype stride,
                      const ColumnTable &c) const;
    double rowOffset(int j) const; // the mapping's vertical term bv of output row j

    ComposedCanvas m_canvas;
    Homography m_h;
    RenderTarget m_target;
    bool m_wide = false, m_widest = false; // the 256-bit, 512-bit forms
};

} // namespace lustrava

#pragma once

#include "Resample.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The AVX2 and AVX-512 forms of the axis-aligned resample's passes, for the layouts that are common when a
// picture is fitted into the viewer. Every one gives the bytes of the general passes in Resample.cpp.
namespace lustrava::axis {

// A horizontal pass whose every output pixel reads at most four neighbouring source pixels (a box over
// less than three pixels, or a linear blend): each pixel's first source byte and its four weights.
struct FourTaps
{
    std::vector<int> offset; // byte offset of the first of the four source pixels
    std::vector<int16_t> lo, hi; // per pixel: weights of pixels 0, 1 and of 2, 3, interleaved per channel
    int count = 0;
};

// The plan for output pixels [0, count) whose taps are taps[begin[i] .. begin[i + 1]); false when some
// pixel spans more than four source pixels.
bool makeFourTaps(const int *begin, const RowTap *taps, int count, FourTaps &plan);

// Reads up to 16 bytes from each offset: the line needs 16 readable bytes past its pixels. The AVX2 form
// makes output pixels [from, count).
void horizontalFourTapsAvx2(const uchar *line, const FourTaps &plan, uchar *out, int from = 0);
void horizontalFourTapsAvx512(const uchar *line, const FourTaps &plan, uchar *out);

// Two to four rows of the vertical pass laid out for the vector forms: four rows in two pairs, a missing
// tap reading the first row again at weight 0, and three taking the rounding's row (a row of 32s at
// weight 256) as their fourth; each pair's two 16-bit weights in one 32-bit word.
struct FewRows
{
    const uchar *rows[4];
    int32_t weights01;
    int32_t weights23;
};
FewRows fewRows(const uchar *const *rows, const RowTap *taps, int count);

// The vertical pass of two to four rows: byte x of out is the rounded sum of the rows' bytes x by weight.
void blendFewRowsAvx2(const uchar *const *rows, const RowTap *taps, int count, uchar *out, int n);
void blendFewRowsAvx512(const uchar *const *rows, const RowTap *taps, int count, uchar *out, int n);

// Output pixel i is the rounded average of the two rows' rounded averages at source pixels 2i and
// 2i + 1, as the two passes give it for an exact halving: pixels output pixels from 2 * pixels source.
// Below AVX-512 the Highway form in kernels/HalveRows.h.
void halveRowsAvx512(const uchar *upper, const uchar *lower, uchar *out, int pixels);

} // namespace lustrava::axis

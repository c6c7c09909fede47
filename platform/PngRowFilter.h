#pragma once

#include <QtGlobal>

#include <cstdint>

// The rows of an 8-bit RGBA PNG as its deflate stream holds them: straight alpha, each row filtered.
namespace lustrava::PngRows {

// Bytes of zeros kept before each row, so that the pixel left of the first one reads as zero.
constexpr qsizetype rowPadding = 32;

// The row's pixels with straight alpha, unpremultiplied with exact rounding (a component larger than
// its alpha saturates), or copied as they are when they are straight already.
void straightRow(const uchar *src, int width, bool premultiplied, uchar *out);

// Picks the row's filter by the usual estimate of how well it compresses, the sum of the filtered bytes
// read as signed values (ties keep the simpler filter), and writes the filter type byte and the
// filtered row to out. cur and prev hold rowBytes bytes preceded by rowPadding zeros. Both take the
// form of activeKernels(); every form gives the same bytes.
void filterRow(const uint8_t *cur, const uint8_t *prev, qsizetype rowBytes, uint8_t *out);

} // namespace lustrava::PngRows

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

// filterRow for a row too wide to hold at once, a piece at a time: each piece's filter costs added up
// (the sums over the pieces are the row's), the cheapest of them chosen, then applied to each piece. The
// same bytes as filterRow. cur and prev hold the piece's n bytes, preceded by the pixel left of it
// (zeros at the row's start); scratch takes n bytes.
void addFilterCosts(const uint8_t *cur, const uint8_t *prev, qsizetype n, uint64_t cost[5], uint8_t *scratch);
int cheapestFilter(const uint64_t cost[5]);
// The filtered bytes alone, without the type byte.
void applyFilter(int type, const uint8_t *cur, const uint8_t *prev, qsizetype n, uint8_t *out);

} // namespace lustrava::PngRows

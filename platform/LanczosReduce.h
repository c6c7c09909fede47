#pragma once

#include "PictureRows.h"

#include <QSize>

#include <memory>
#include <vector>

namespace lustrava {

// A picture made smaller for export with a Lanczos-3 filter, in two separable passes (across, then
// down) of fixed-point weights, so every byte is the same on any machine and for any number of threads.
//
// Along an axis of n source pixels reduced to m (m <= n), output pixel i is centred on source position
// c = (i + 0.5) * n / m; it reads the source pixels x with (x + 0.5) within 3 * n / m of c (clipped to
// the picture), each weighted L((x + 0.5 - c) * m / n) with L(t) = sinc(t) sinc(t / 3) for |t| < 3.
// The weights are normalised to sum 1, carried to units of 1 / 2^22 by rounding to nearest (halves
// away from zero), and the largest is adjusted so that they sum to exactly 2^22: a flat area stays flat.
// Each pass rounds its weighted sum to nearest (halves up) and clamps it to 0..255; the first pass's
// bytes are what the second reads. The rows are premultiplied, so a colour channel the lobes lift
// above its alpha is lowered to it at the end.
namespace lanczos {

inline constexpr int weightBits = 22;

// The taps of one axis: output pixel i reads source pixels first[i] .. first[i] + count[i] - 1 with
// weights[offset[i] ..].
struct AxisTaps
{
    std::vector<int> first, count, offset;
    std::vector<int> weights; // in 1 / 2^weightBits
};
// sourceSize >= targetSize >= 1.
AxisTaps axisTaps(int sourceSize, int targetSize);

} // namespace lanczos

// The rows of source reduced to size (no larger than source's, at least 1 x 1 pixel), made on demand: a
// band of output rows asks source only for the rows it reads, a few dozen at a time, so a streaming
// encoder never has the whole source nor the whole result in memory. source must outlive the rows.
// A size equal to source's gives rows with the very bytes of source.
std::unique_ptr<PictureRows> reducedRows(const PictureRows &source, QSize size);

} // namespace lustrava

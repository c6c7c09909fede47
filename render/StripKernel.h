#pragma once

#include "ReflectionParameters.h"
#include "StripColumns.h"

#include "platform/Bitmap.h"
#include "platform/Resample.h"

#include <optional>
#include <utility>
#include <vector>

namespace lustrava {

// c: the pixels the strip gains on each side at its far edge, trunc(perspectiveWidth / 100 * w); none
// when that is beyond any canvas.
std::optional<int> stripSpread(float perspectiveWidth, int w);

// Spreads, fades and dims the squashed mirror S (w x h2) into a (w + 2c) x h2 result-layout bitmap with
// the parameters' perspectiveWidth, start, gradient and alpha; none when that cannot be allocated.
// With into (a (w + 2c) x h2 result-layout image), the strip is written there instead of new memory.
Bitmap spreadAndFade(const Bitmap &squashed, const ReflectionParameters &parameters, QImage *into = nullptr);
// The same over S's rows made on demand, so S never exists whole.
Bitmap spreadAndFade(const RowSource &rows, const ReflectionParameters &parameters, QImage *into = nullptr);

// Columns [first, first + count) of the strip that spreadAndFade makes from rows, for its rows
// [firstRow, firstRow + rowCount) alone, the first of them at out (rows stride bytes apart); the same
// bytes: the strip made a block at a time. With spans, each row only its columns [spans[k].first,
// spans[k].second) (the rest of it left as it is).
void spreadAndFadeBlock(const RowSource &rows, const ReflectionParameters &parameters, int first, int count,
                        int firstRow, int rowCount, uchar *out, qsizetype stride,
                        const std::pair<int, int> *spans = nullptr);

// spreadAndFadeBlock for a reader that asks for many blocks: what every block shares is made once.
class StripBlocks
{
public:
    StripBlocks(RowSource rows, const ReflectionParameters &parameters);
    int width() const { return m_rows.width(); }
    int height() const { return m_rows.height(); }
    void block(int first, int count, int firstRow, int rowCount, uchar *out, qsizetype stride,
               const std::pair<int, int> *spans) const;

private:
    RowSource m_rows;
    ReflectionParameters m_parameters;
    std::vector<double> m_factors; // stripRowFactor of each row
    // For the 512-bit kernels: each row's table of its bytes, each inset's span's divisors.
    std::vector<uchar> m_tables;
    std::vector<StripSpanDivisors> m_divisors;
};

// The opacity factor k of strip row y out of h2.
double stripRowFactor(int y, int h2, const ReflectionParameters &parameters);

} // namespace lustrava

#pragma once

#include <QByteArray>

namespace lustrava::TiffLzw {

// One strip of 8-bit, four-sample pixels, differenced by TIFF's horizontal predictor and compressed
// with TIFF's LZW (codes of 9 to 12 bits written from the high bit down, the width growing one code
// early, a clear code first and whenever the table fills). rows points at the first row; rows are
// stride bytes apart. Empty when memory runs out.
QByteArray encodeStrip(const uchar *rows, int width, int rowCount, qsizetype stride);

} // namespace lustrava::TiffLzw

#pragma once

#include <QByteArray>

#include <utility>

// TIFF's LZW with its horizontal predictor, for strips of 8-bit, four-sample pixels: codes of 9 to 12
// bits written from the high bit down, the width growing one code early, a clear code first and
// whenever the table fills.
namespace lustrava::TiffLzw {

// rowCount rows of width pixels, stride bytes apart, from rows on.
struct Strip
{
    const uchar *rows = nullptr;
    int width = 0;
    int rowCount = 0;
    qsizetype stride = 0;
};

// The strip's compressed bytes; empty when memory runs out.
QByteArray encodeStrip(const Strip &strip);
// Two strips at once, each with the bytes encodeStrip gives it: the two streams take turns, so that
// one's table look-up overlaps the other's.
std::pair<QByteArray, QByteArray> encodeStrips(const Strip &first, const Strip &second);

} // namespace lustrava::TiffLzw

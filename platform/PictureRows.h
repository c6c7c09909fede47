#pragma once

#include <QImage>

#include <memory>

namespace lustrava {

// A picture made a band of rows at a time, for a consumer that takes rows in turn (an encoder
// writing a file): the whole picture need never be in memory at once. Rows are in the result layout
// (RGBA, 8 bits, premultiplied), top first.
class PictureRows
{
public:
    virtual ~PictureRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Writes rows [first, first + count) into out, rows stride bytes apart (at least width() * 4). May be
    // called from several threads at once for different rows; the bytes of a row never depend on the
    // band it is asked in, nor on the number of threads.
    virtual void render(int first, int count, uchar *out, qsizetype stride) const = 0;
    // Pixels [first, first + count) of row y into out, the bytes render gives them, for a consumer of
    // rows too wide to hold a few of at once. Made from the whole row unless a source does better (a
    // whole picture copies them, a warp renders only the tiles that hold them).
    virtual void renderSpan(int y, int first, int count, uchar *out) const;
};

// The rows of a picture that is already whole (converted to the result layout first).
std::unique_ptr<PictureRows> rowsOfImage(const QImage &image);

// Every row made into one image in the result layout; a null image when memory runs out.
QImage renderAllRows(const PictureRows &rows);

} // namespace lustrava

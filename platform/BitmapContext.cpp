/*
 * Draws onto an RGBA canvas whose memory starts out uninitialized, keeping a state for each row
 * instead of clearing everything first. Unwritten rows hold arbitrary bytes but count as
 * transparent, Clear rows are zero, and Drawn rows may hold pixels. Drawing calls work out the
 * rows they cover, zero unwritten ones where old bytes would show, blend in parallel bands and
 * mark the rows afterwards. Rectangles have their origin at the bottom left, while rows in memory
 * count from the top. makeBitmap() zeroes what is still unwritten and shares the pixels.
 */
#include "BitmapContext.h"

#include "FilterImage.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace lustrava {

namespace {

// The bound keeps the later cast to int in range; infinities and NaN are refused.
bool isWhole(double v)
{
    return std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e9;
}

} // namespace

// Both sides hold premultiplied pixels of four bytes with alpha last. Each byte becomes src + dst
// × (255 − alpha) / 255, rounded.
void blendSourceOver(uchar *dst, const uchar *src, int count)
{
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        const int sa = src[3];
        if (sa == 255) {
            // An opaque source replaces the pixel outright.
            std::memcpy(dst, src, 4);
        } else if (sa != 0 || (src[0] | src[1] | src[2]) != 0) {
            // Only a pixel with all four bytes zero is skipped; colour with alpha 0 still adds to
            // the canvas.
            const int inverse = 255 - sa;
            for (int c = 0; c < 4; ++c) {
                // For dst 200 and source alpha 128: t = 200 × 127 + 128 = 25528, and (25528 + 99)
                // >> 8 = 100. A source byte of 100 then gives 200.
                const int t = dst[c] * inverse + 128;
                const int v = src[c] + ((t + (t >> 8)) >> 8);
                dst[c] = uchar(v > 255 ? 255 : v);
            }
        }
    }
}

// m_rows takes its height from m_image, as the parameter has been moved from by then; m_image must
// therefore be declared before it.
BitmapContext::BitmapContext(QImage image)
    : m_image(std::move(image)), m_rows(m_image.height(), Unwritten) { }

// Makes rows [first, end) readable by zeroing the unwritten ones; the others keep their pixels.
// Needed before anything blends onto them or shows them.
void BitmapContext::realize(int first, int end)
{
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    // Gathered first and changed afterwards, so the states are not altered while forEach walks
    // them.
    std::vector<std::pair<int, int>> unwritten;
    m_rows.forEach(first, end, [&](int from, int to, RowState state) {
        if (state == Unwritten)
            unwritten.emplace_back(from, to);
    });
    for (const auto &[from, to] : unwritten) {
        // Rows of a run lie one after the other: one stretch of memory.
        std::memset(bits + from * stride, 0, size_t(to - from) * size_t(stride));
        m_rows.assign(from, to, Clear);
    }
}

// A writable window onto the canvas, valid only while the canvas memory is. Row states do not
// change here: until drawBitmap() is given the same pixels, the rows stay unwritten and realize()
// would wipe them.
QImage BitmapContext::rowsView(int first, int count)
{
    if (first < 0 || count <= 0 || first + count > height())
        return {};
    return QImage(m_image.bits() + first * m_image.bytesPerLine(), width(), count, m_image.bytesPerLine(),
                  m_image.format());
}

Bitmap BitmapContext::makeBitmap() const
{
    // Zeroing unwritten rows does not change what the canvas stands for, hence the cast. Later
    // drawing calls bits(), which detaches while the bitmap is alive, so the bitmap keeps its
    // pixels.
    const_cast<BitmapContext *>(this)->realize(0, height());
    return Bitmap(m_image);
}

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height)
{
    // No clearing is asked for, because the row states record what has not been written.
    QImage image = allocateResultImage(width, height, Contents::Uninitialized);
    if (image.isNull())
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(image)));
}

QRect BitmapContext::pixelRect(const QRectF &rect) const
{
    const QRectF r = rect.normalized();
    // Flip to rows counted from the top; a pixel is covered when its centre is inside.
    const double left = std::round(r.left()), right = std::round(r.right());
    // On a canvas 100 high, a rect from y = 10 to 30 covers rows 70 to 89: top = 100 − 30 and
    // bottom = 100 − 10, the latter exclusive.
    const double top = std::round(height() - r.bottom()), bottom = std::round(height() - r.top());
    const int x0 = int(std::max(0.0, left)), x1 = int(std::min(double(width()), right));
    const int y0 = int(std::max(0.0, top)), y1 = int(std::min(double(height()), bottom));
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void BitmapContext::clear(const QRectF &rect)
{
    const QRect p = pixelRect(rect);
    if (p.isEmpty())
        return;
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    std::vector<std::pair<int, int>> drawn;
    // Only drawn rows need work: clear ones are zero and unwritten ones count as transparent.
    // QRect::bottom() is the last row itself, hence the + 1.
    m_rows.forEach(p.top(), p.bottom() + 1, [&](int from, int to, RowState state) {
        if (state == Drawn)
            drawn.emplace_back(from, to);
    });
    for (const auto &[from, to] : drawn) {
        for (int y = from; y < to; ++y)
            std::memset(bits + y * stride + p.left() * 4, 0, size_t(p.width()) * 4);
        // A row cleared over part of its width may still hold pixels beside it, so it stays Drawn.
        if (p.width() == width())
            m_rows.assign(from, to, Clear);
    }
}

void BitmapContext::fill(const QRectF &rect, const Color &color)
{
    const QRect p = pixelRect(rect);
    const quint32 pixel = color.premultipliedPixel();
    // An all-zero pixel blended over the canvas changes nothing.
    if (p.isEmpty() || pixel == 0)
        return;
    // Blending reads the canvas, so unwritten rows must be zeroed first.
    realize(p.top(), p.bottom() + 1);
    // One row of the colour, read by every band.
    std::vector<quint32> line(size_t(p.width()), pixel);
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    parallelRows(p.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            blendSourceOver(bits + (p.top() + y) * stride + p.left() * 4,
                            reinterpret_cast<const uchar *>(line.data()), p.width());
    });
    m_rows.assign(p.top(), p.bottom() + 1, Drawn);
}

void BitmapContext::drawBitmap(const Bitmap &bitmap, const QRectF &rect)
{
    const Bitmap src = bitmap.toResultLayout();
    if (src.isNull() || rect.isEmpty())
        return;
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();

    if (isWhole(rect.x()) && isWhole(rect.y()) && rect.width() == src.width()
        && rect.height() == src.height()) {
        // Unscaled and on the pixel grid: blend rows straight across.
        const int left = int(rect.x());
        // First canvas row of the bitmap: height 100, y = 10 and 20 rows give 70. It is negative
        // when the bitmap reaches above the canvas, and the max below cuts that part off.
        const int top = height() - int(rect.y()) - src.height();
        const int x0 = std::max(0, left), x1 = std::min(width(), left + src.width());
        const int y0 = std::max(0, top), y1 = std::min(height(), top + src.height());
        if (x1 <= x0 || y1 <= y0)
            return;
        const bool fullWidth = x0 == 0 && x1 == width();
        // The states are read in the bands and written once after them, every row now Drawn.
        parallelRows(y1 - y0, [&](int begin, int end) {
            for (int y = y0 + begin; y < y0 + end; ++y) {
                uchar *dst = bits + y * stride + x0 * 4;
                const uchar *from = src.row(y - top) + (x0 - left) * 4;
                const RowState state = m_rows.at(y);
                // Source and canvas are the same bytes here, so there is nothing to copy, and
                // memcpy must not be given overlapping memory.
                if (from == dst && state == Unwritten)
                    continue; // made in place by rowsView's producer
                // The whole row is marked Drawn afterwards, so stale bytes beside the bitmap would
                // show. On a canvas 100 wide with x0 = 10 and x1 = 40, this zeroes 10 pixels on
                // the left and 60 on the right.
                if (state == Unwritten && !fullWidth) {
                    // Only the margins: the copy below writes the rest.
                    std::memset(bits + y * stride, 0, size_t(x0) * 4);
                    std::memset(dst + (x1 - x0) * 4, 0, size_t(width() - x1) * 4);
                }
                // Source-over onto transparent pixels is the source itself.
                if (state != Drawn)
                    std::memcpy(dst, from, size_t(x1 - x0) * 4);
                else
                    blendSourceOver(dst, from, x1 - x0);
            }
        });
        m_rows.assign(y0, y1, Drawn);
        return;
    }

    // Stretched or off the grid: resample the covered part of the canvas, then blend it in.
    const QRect p = pixelRect(rect);
    if (p.isEmpty())
        return;
    // Scales source pixels to the rect's size, then moves them to its corner: a source 100 wide in
    // a rect 250 wide is stretched 2.5 times.
    const Homography place
        = Homography::translate(rect.x(), rect.y())
              .after(Homography::scale(rect.width() / src.width(), rect.height() / src.height()));
    const FilterImage placed = FilterImage::imageWithCGImage(src).transformed(place);
    // The target's y counts from the bottom again: rows 70 to 89 of 100 start at 100 − 89 − 1 =
    // 10.
    const RenderTarget target { double(p.left()), double(height() - p.bottom() - 1), p.width(), p.height() };
    const Bitmap patch = placed.render(target);
    if (patch.isNull())
        return;
    // Done only once the patch exists, so a failed render leaves canvas and row states as they
    // were.
    realize(p.top(), p.bottom() + 1);
    parallelRows(p.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            blendSourceOver(bits + (p.top() + y) * stride + p.left() * 4, patch.row(y), p.width());
    });
    m_rows.assign(p.top(), p.bottom() + 1, Drawn);
}

} // namespace lustrava

/*
 * Offers a whole picture through the row interface, and turns rows from any source back into a
 * whole image. renderAllRows shares the rows out in bands, each writing its own part of one
 * buffer.
 */
#include "PictureRows.h"

#include "Bitmap.h"
#include "Parallel.h"

#include <cstring>
#include <new>
#include <vector>

namespace lustrava {

namespace {

// Reads through constScanLine, which never detaches the shared image, so several threads may copy
// rows at once.
class ImageRows final : public PictureRows
{
public:
    explicit ImageRows(QImage image) : m_image(std::move(image)) { }
    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        const size_t bytes = size_t(m_image.width()) * 4;
        for (int y = 0; y < count; ++y)
            std::memcpy(out + y * stride, m_image.constScanLine(first + y), bytes);
    }
    void renderSpan(int y, int first, int count, uchar *out) const override
    {
        std::memcpy(out, m_image.constScanLine(y) + qsizetype(first) * 4, size_t(count) * 4);
    }

private:
    QImage m_image;
};

} // namespace

// Renders the full row into scratch memory and copies the part out: pixels 10 to 12 are bytes 40
// to 51.
void PictureRows::renderSpan(int y, int first, int count, uchar *out) const
{
    std::vector<uchar> row(size_t(width()) * 4);
    render(y, 1, row.data(), qsizetype(row.size()));
    std::memcpy(out, row.data() + qsizetype(first) * 4, size_t(count) * 4);
}

std::unique_ptr<PictureRows> rowsOfImage(const QImage &image)
{
    const Bitmap result = Bitmap(image).toResultLayout();
    if (result.isNull())
        return nullptr;
    return std::make_unique<ImageRows>(result.image());
}

QImage renderAllRows(const PictureRows &rows)
{
    QImage image = allocateResultImage(rows.width(), rows.height(), Contents::Uninitialized);
    if (image.isNull())
        return {};
    // Taken once, before the bands start, because bits() may detach the image and must not be
    // called from several threads.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    try {
        parallelRows(rows.height(), [&](int begin, int end) {
            rows.render(begin, end - begin, bits + begin * stride, stride);
        });
    } catch (const std::bad_alloc &) {
        return {}; // a band's own scratch memory
    }
    return image;
}

} // namespace lustrava

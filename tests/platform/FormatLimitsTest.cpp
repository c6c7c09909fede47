// Each format's size limit is known before a row is made, and said with both sizes.

#include "platform/PictureWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>

using namespace lustrava;

namespace {

QString said(int w, int h, const char *name, qint64 maxW, qint64 maxH, const char *tail = ".")
{
    return QStringLiteral("The composite is %1 \u00D7 %2 pixels; %3 holds at most %4 \u00D7 %5%6")
        .arg(w)
        .arg(h)
        .arg(QLatin1String(name))
        .arg(maxW)
        .arg(maxH)
        .arg(QLatin1String(tail));
}

// BMP rows are three bytes a pixel padded to four, and the file's size (54 bytes of header and the rows)
// is a signed 32-bit number.
qint64 bmpRowsAt(qint64 width)
{
    const qint64 row = (width * 3 + 3) / 4 * 4;
    return (qint64(INT_MAX) - 54) / row;
}

// Rows that count how many were asked for: a refused picture is never made.
class CountedRows : public PictureRows
{
public:
    CountedRows(int w, int h) : m_w(w), m_h(h) { }
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    void render(int, int count, uchar *out, qsizetype stride) const override
    {
        m_rendered += count;
        for (int y = 0; y < count; ++y)
            std::fill(out + y * stride, out + y * stride + qsizetype(m_w) * 4, uchar(0xff));
    }
    int rendered() const { return m_rendered; }

private:
    int m_w, m_h;
    mutable std::atomic<int> m_rendered { 0 };
};

} // namespace

TEST(FormatLimits, EachFormatSaysBothSizes)
{
    struct Case
    {
        const char *format;
        int w, h;
        QString expected; // empty: fits
    };
    const Case cases[] = {
        { "webp", 50, 18000, said(50, 18000, "WebP", 16383, 16383) },
        { "webp", 16383, 16383, {} },
        { "webp", 16384, 1, said(16384, 1, "WebP", 16383, 16383) },
        { "jpeg", 70000, 6, said(70000, 6, "JPEG", 65500, 65500) },
        { "jpeg", 65500, 65500, {} },
        { "jpeg", 3, 65501, said(3, 65501, "JPEG", 65500, 65500) },
        { "png", INT_MAX, 1, {} },
        { "tiff", 1, INT_MAX, {} },
        { "jp2", INT_MAX, INT_MAX, {} },
        { "bmp", 40000, int(bmpRowsAt(40000)), {} },
        { "bmp", 40000, int(bmpRowsAt(40000)) + 1,
          said(40000, int(bmpRowsAt(40000)) + 1, "BMP", 40000, bmpRowsAt(40000), " at that width.") },
        { "bmp", 1, int(bmpRowsAt(1)), {} },
        { "bmp", 1, INT_MAX, said(1, INT_MAX, "BMP", 1, bmpRowsAt(1), " at that width.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(c.format).arg(c.w).arg(c.h).toStdString());
        const Status fits = PictureWriter::checkFormatLimit(QSize(c.w, c.h), QLatin1String(c.format));
        EXPECT_EQ(fits.ok(), c.expected.isEmpty());
        EXPECT_EQ(fits.reason(), c.expected) << fits.reason().toStdString();
    }
}

// The window's Save and the renderer write through the same writer: a composite past the limit is refused
// before one of its rows is made, and nothing is written.
TEST(FormatLimits, RefusedBeforeARowIsMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.webp");
    for (const char *format : { "webp", "jpeg" }) {
        const CountedRows rows(70000, 2);
        const Status written = PictureWriter::writeFile(rows, path, QLatin1String(format), {});
        EXPECT_FALSE(written) << format;
        EXPECT_TRUE(written.reason().startsWith("The composite is 70000 \u00D7 2 pixels;")) << format;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(PictureWriter::write(rows, buffer, QLatin1String(format), {})) << format;
        EXPECT_FALSE(PictureWriter::encode(rows, QLatin1String(format), {})) << format;
        EXPECT_EQ(rows.rendered(), 0) << format;
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
    }
    // Within the limit the rows are made and written.
    const CountedRows fits(16383, 2);
    EXPECT_TRUE(PictureWriter::writeFile(fits, path, QStringLiteral("webp"), {}));
    EXPECT_EQ(fits.rendered(), 2);
}

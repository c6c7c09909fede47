#include "GeneratedPictures.h"

#include "platform/PictureIO.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The largest difference of one channel, and where it is; -1 when the sizes differ.
struct Difference
{
    int most = 0;
    QPoint at;
};

Difference compare(const QImage &seen, const QImage &expected)
{
    if (seen.size() != expected.size())
        return { -1, {} };
    Difference d;
    for (int y = 0; y < seen.height(); ++y) {
        const uchar *a = seen.constScanLine(y);
        const uchar *b = expected.constScanLine(y);
        for (int x = 0; x < seen.width() * 4; ++x) {
            if (std::abs(a[x] - b[x]) > d.most)
                d = { std::abs(a[x] - b[x]), QPoint(x / 4, y) };
        }
    }
    return d;
}

} // namespace

// Every generated file decodes to the pixels it was written from, within one level in 255 (the
// readers and the generator round 16-bit, bit-field and CMYK values each their own way), and to
// the same bytes each time.
TEST(CrossCheck, GeneratedFilesDecodeToTheirKnownPixels)
{
    const std::vector<GeneratedPicture> pictures = generatedPictures();
    ASSERT_GT(pictures.size(), 80u);
    constexpr int tolerance = 1;
    // LUSTRAVA_WRITE_GENERATED=folder keeps the files, to look at them or to seed the fuzzers.
    if (const QString folder = qEnvironmentVariable("LUSTRAVA_WRITE_GENERATED"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const GeneratedPicture &p : pictures) {
            QFile file(QDir(folder).filePath(p.name));
            if (file.open(QIODevice::WriteOnly))
                file.write(p.bytes);
        }
    }
    for (const GeneratedPicture &p : pictures) {
        ASSERT_FALSE(p.bytes.isEmpty()) << p.name.toStdString();
        const Result<QImage> first = PictureIO::readData(p.bytes);
        ASSERT_TRUE(first.ok()) << p.name.toStdString() << ": " << first.reason().toStdString();
        const Result<QImage> second = PictureIO::readData(p.bytes);
        ASSERT_TRUE(second.ok()) << p.name.toStdString();
        EXPECT_EQ(first->format(), QImage::Format_RGBA8888_Premultiplied) << p.name.toStdString();
        EXPECT_TRUE(*first == *second) << p.name.toStdString() << ": two decodes differ";
        const Difference d = compare(*first, p.expected);
        EXPECT_GE(d.most, 0) << p.name.toStdString() << ": " << first->width() << " × " << first->height()
                             << ", expected " << p.expected.width() << " × " << p.expected.height();
        if (d.most > tolerance) {
            const uchar *s = first->constScanLine(d.at.y()) + 4 * d.at.x();
            const uchar *e = p.expected.constScanLine(d.at.y()) + 4 * d.at.x();
            ADD_FAILURE() << p.name.toStdString() << ": off by " << d.most << " at (" << d.at.x() << ", "
                          << d.at.y() << "): " << int(s[0]) << " " << int(s[1]) << " " << int(s[2]) << " "
                          << int(s[3]) << " instead of " << int(e[0]) << " " << int(e[1]) << " " << int(e[2])
                          << " " << int(e[3]);
        }
    }
}

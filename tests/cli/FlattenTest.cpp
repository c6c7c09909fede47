// --flatten: what transparent parts become in the formats that keep no transparency.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QColor>
#include <QImage>
#include <QPainter>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The composite's wholly transparent pixels in the written file, read back by Qt's own reader: each
// the colour (exactly for BMP; for JPEG inside transparent areas two blocks from any edge).
void expectTransparentPartsBecome(const QString &output, const Bitmap &composite, const QColor &color,
                                  bool exact)
{
    const QImage read = QImage(output).convertToFormat(QImage::Format_RGB32);
    const QImage reference = composite.image().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(read.size(), reference.size()) << output.toStdString();
    const int margin = exact ? 0 : 16;
    int compared = 0;
    for (int y = margin; y < reference.height() - margin; ++y)
        for (int x = margin; x < reference.width() - margin; ++x) {
            bool inside = true;
            for (int dy = -margin; dy <= margin && inside; dy += 4)
                for (int dx = -margin; dx <= margin && inside; dx += 4)
                    inside = qAlpha(reference.pixel(x + dx, y + dy)) == 0;
            if (!inside)
                continue;
            const QRgb got = read.pixel(x, y);
            const int tolerance = exact ? 0 : 8;
            ASSERT_LE(std::abs(qRed(got) - color.red()), tolerance)
                << output.toStdString() << " " << x << "," << y;
            ASSERT_LE(std::abs(qGreen(got) - color.green()), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(qBlue(got) - color.blue()), tolerance) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 100) << output.toStdString();
}

TEST(CliFlatten, TransparentPartsBecomeWhiteOrTheColourGiven)
{
    QTemporaryDir dir;
    // A photo inside a wide transparent frame, as a cut-out would be.
    const QString photo = writeInputPicture(dir.filePath(QStringLiteral("photo.png")), 200, 150);
    QImage framed(360, 310, QImage::Format_RGBA8888);
    framed.fill(Qt::transparent);
    {
        QPainter painter(&framed);
        painter.drawImage(80, 80, QImage(photo));
    }
    const QString input = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(PictureWriter::writeFile(framed, input, "png", {}));
    const Bitmap composite = compositeOf(input);
    const struct
    {
        const char *output;
        QStringList flatten;
        QColor expected;
    } cases[] = {
        { "white.bmp", {}, Qt::white },
        { "white.jpg", {}, Qt::white },
        { "hex.bmp", { "--flatten", "#3366cc" }, QColor(0x33, 0x66, 0xcc) },
        { "named.bmp", { "--flatten", "darkgreen" }, QColor(0, 100, 0) },
        // An alpha part is dropped: the format keeps none.
        { "alpha.bmp", { "--flatten", "#ff000080" }, QColor(255, 0, 0) },
        { "navy.jpg", { "--flatten", "navy" }, QColor(0, 0, 128) },
    };
    for (const auto &c : cases) {
        const QString output = dir.filePath(QString::fromUtf8(c.output));
        const RenderRun run = runRender(QStringList { input, "-o", output } + c.flatten);
        ASSERT_EQ(run.exitCode, 0) << c.output << ": " << run.err.toStdString();
        expectTransparentPartsBecome(output, composite, c.expected, output.endsWith(QStringLiteral(".bmp")));
    }

    // Formats that keep transparency keep it.
    const QString png = dir.filePath(QStringLiteral("kept.png"));
    ASSERT_EQ(runRender({ input, "-o", png, "--flatten", "red" }).exitCode, 0);
    EXPECT_TRUE(sameBytes(decodedFile(png), composite));

    // Not a colour: a usage error that names it, and nothing written.
    const RenderRun bad
        = runRender({ input, "-o", dir.filePath(QStringLiteral("bad.jpg")), "--flatten", "nonsense" });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("nonsense"))) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bad.jpg"))));
    EXPECT_TRUE(QString::fromUtf8(runRender({ "--help" }).out).contains(QStringLiteral("--flatten COLOR")));
}

} // namespace

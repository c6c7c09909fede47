// --scale and --max-size through the renderer itself: the size of what is written, in every format,
// and the values refused.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include "platform/LanczosReduce.h"
#include "platform/PictureRows.h"

#include <algorithm>
#include <cmath>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Each side times the factor, rounded to nearest with halves up, at least one pixel.
QSize scaled(QSize full, double factor)
{
    // A side of 95 at 0.5 is 47.5, plus 0.5 is 48, and stays 48. A side of 201 at 0.001 gives
    // 0.701, which floors to 0 and is raised to 1.
    return { std::max(1, int(std::floor(full.width() * factor + 0.5))),
             std::max(1, int(std::floor(full.height() * factor + 0.5))) };
}

// The size the file's header gives.
QSize headerSize(const QString &path)
{
    const Result<QSize> size = PictureIO::probeSize(path);
    EXPECT_TRUE(size.ok()) << path.toStdString() << ": " << size.reason().toStdString();
    // On failure this is an invalid size, which equals no real picture's size, so the caller's
    // comparison fails too instead of passing by chance.
    return size.valueOr(QSize());
}

// The expected pixels, made in this process: the composite at its default look, passed through the
// row reducer to the given size. It fits only runs that give no look options.
Bitmap reducedComposite(const QString &input, QSize size)
{
    const Bitmap composite = compositeOf(input);
    const std::unique_ptr<PictureRows> rows = rowsOfImage(composite.image());
    return Bitmap(renderAllRows(*reducedRows(*rows, size)));
}

TEST(CliScale, WritesTheReducedSizeInEveryFormat)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath(QStringLiteral("photo.png")), 201, 133);
    // Taken from the composite and not from the input picture, because the factor applies to the
    // picture with its reflection, which is taller than the input.
    const QSize full = compositeOf(input).image().size();
    struct Case
    {
        const char *output;
        QStringList arguments;
        QSize expected;
        bool exact; // the pixels are the reduced composite's (lossless and with alpha)
    };
    // The expected sizes are worked out from the full composite with the same rounding for each
    // format. For both.png the box's height of 1000 is left out of the factor, as the width of 60
    // is the side that binds.
    const Case cases[] = {
        { "half.png", { "--scale", "50" }, scaled(full, 0.5), true },
        { "half.jpg", { "--scale", "50" }, scaled(full, 0.5), false },
        { "half.tiff", { "--scale=50" }, scaled(full, 0.5), true },
        { "half.bmp", { "--scale", "50" }, scaled(full, 0.5), false },
        { "half.webp", { "--scale", "50" }, scaled(full, 0.5), false },
        { "half.jp2", { "--scale", "50" }, scaled(full, 0.5), false },
        { "tenth.png", { "--scale", "10" }, scaled(full, 0.1), true },
        { "third.png", { "--scale", "33.3" }, scaled(full, 0.333), true },
        { "tiny.png", { "--scale", "0.1" }, scaled(full, 0.001), true },
        { "whole.png", { "--scale", "100" }, full, true },
        // Inside 100 x 100: the factor of the longer side.
        { "box.png",
          { "--max-size", "100x100" },
          scaled(full, 100.0 / std::max(full.width(), full.height())),
          true },
        { "box.webp",
          { "--max-size", "100x100" },
          scaled(full, 100.0 / std::max(full.width(), full.height())),
          false },
        { "larger box.png", { "--max-size", "5000x5000" }, full, true },
        // Both: the smaller of the two sizes.
        { "both.png",
          { "--scale", "90", "--max-size", "60x1000" },
          scaled(full, std::min(0.9, 60.0 / full.width())),
          true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const QString output = dir.filePath(QString::fromUtf8(c.output));
        const RenderRun run = runRender(QStringList { input, "-o", output } + c.arguments);
        // Stops the whole test, since without a written file the checks below would only repeat
        // the failure.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The header and the decoded picture are checked separately, so a header that promises
        // another size than the pixels have is noticed.
        EXPECT_EQ(headerSize(output), c.expected);
        const Bitmap written = decodedFile(output);
        EXPECT_EQ(written.image().size(), c.expected);
        if (c.exact) {
            EXPECT_TRUE(sameBytes(written, reducedComposite(input, c.expected)));
        }
    }
    // The loop compared these two with a composite sent through the reducer at its own size. Here
    // they are held against the untouched composite, so 100 % and a box that is too large must
    // leave every pixel as it was.
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("whole.png")), compositeOf(input)));
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("larger box.png")), compositeOf(input)));

    // Standard output and a directory of outputs are reduced alike.
    RenderSetup toFile;
    // With "-o -" the renderer is given no file name to take a format from; the .png here only
    // names the file that the test sends standard output to.
    toFile.standardOutputFile = dir.filePath(QStringLiteral("stdout.png"));
    ASSERT_EQ(runRender({ input, "-o", "-", "--scale", "50" }, toFile).exitCode, 0);
    EXPECT_EQ(decodedFile(toFile.standardOutputFile).image().size(), scaled(full, 0.5));
    // The folder is not made beforehand, so the run must create it as well.
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_EQ(runRender({ input, "-d", out, "--max-size", "800x600", "--format", "jpg" }).exitCode, 0);
    EXPECT_EQ(decodedFile(QDir(out).filePath(QStringLiteral("photo Reflection.jpg"))).image().size(), full)
        << "smaller than the box: full size";
}

TEST(CliScale, MaxSizeFitsInsideKeepingTheShape)
{
    QTemporaryDir dir;
    // Wide, tall and in between, all with composites larger than the box; a smaller one would keep
    // its full size and need not touch the box.
    const struct
    {
        int w, h;
    } pictures[] = { { 1200, 500 }, { 400, 900 }, { 1000, 600 } };
    for (const auto &p : pictures) {
        const QString input = writeInputPicture(dir.filePath(QStringLiteral("in.png")), p.w, p.h);
        const QSize full = compositeOf(input).image().size();
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(full.width()).arg(full.height()).toStdString());
        // Each round writes to this same path, so a second run has to replace the file already
        // there.
        const QString output = dir.filePath(QStringLiteral("fitted.png"));
        ASSERT_EQ(runRender({ input, "-o", output, "--max-size", "800x600" }).exitCode, 0);
        const QSize got = headerSize(output);
        // The smaller ratio decides. A composite of 1200 x 1000 would give min(0.667, 0.6) = 0.6
        // and so 720 x 600, with the height touching the box.
        const double factor = std::min(800.0 / full.width(), 600.0 / full.height());
        EXPECT_EQ(got, scaled(full, factor));
        EXPECT_TRUE(got.width() == 800 || got.height() == 600) << "touches the box";
        EXPECT_LE(got.width(), 800);
        // Rounding cannot push a side over the edge: a product of at most 600 rounds to at most
        // 600.
        EXPECT_LE(got.height(), 600);
        // The shape within the half pixel each side is rounded by.
        EXPECT_NEAR(double(got.width()) / got.height(), double(full.width()) / full.height(),
                    double(full.width()) / full.height() * (0.5 / got.width() + 0.5 / got.height()) * 1.01);
    }
}

TEST(CliScale, BadValuesAreUsageErrors)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath(QStringLiteral("in.png")), 40, 30);
    const QString output = dir.filePath(QStringLiteral("out.png"));
    // The first case of each kind checks the message at length, the others mainly that the refused
    // value is quoted as typed. A value of -10 must be read as a value and not as another option,
    // and "--max-size=" counts as an empty value, unlike a bare "--scale", which has none.
    const struct
    {
        QStringList arguments;
        const char *says;
    } cases[] = {
        { { "--scale", "150" },
          "--scale takes a percentage above 0 and at most 100 (a composite is never "
          "enlarged), not \"150\"" },
        { { "--scale", "0" }, "--scale takes a percentage above 0 and at most 100" },
        { { "--scale", "-10" }, "not \"-10\"" },
        { { "--scale", "half" }, "not \"half\"" },
        { { "--scale=50%" }, "not \"50%\"" },
        { { "--scale" }, "--scale needs a value" },
        { { "--max-size", "800" },
          "--max-size takes WIDTHxHEIGHT in whole pixels from 1 to 1000000, such as "
          "800x600, not \"800\"" },
        { { "--max-size", "0x600" }, "not \"0x600\"" },
        { { "--max-size", "800x-1" }, "not \"800x-1\"" },
        { { "--max-size", "8.5x6" }, "not \"8.5x6\"" },
        { { "--max-size=" }, "not \"\"" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The option last, so that one that wants a value finds none.
        const RenderRun run = runRender(QStringList { input, "-o", output } + c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        // The path is shared by all cases, so a file written by one would make the later ones fail
        // too.
        EXPECT_FALSE(QFile::exists(output));
    }
    // Read from standard output, where the help has to go when it is asked for.
    const QString help = QString::fromUtf8(runRender({ "--help" }).out);
    EXPECT_TRUE(help.contains(QStringLiteral("--scale PERCENT")));
    EXPECT_TRUE(help.contains(QStringLiteral("--max-size WxH")));
}

// A format's limit binds the size written: a composite too tall for WebP at full size is written when
// reduced to fit, and one still too tall is refused naming the reduced size.
TEST(CliScale, FormatLimitsBindTheReducedSize)
{
    QTemporaryDir dir;
    // The composite is twice as tall as this picture, 18000 pixels, and so over WebP's 16383 at
    // full size, while the width of 50 is far below it.
    const QString tall = writeInputPicture(dir.filePath(QStringLiteral("tall.png")), 50, 9000);
    const QString output = dir.filePath(QStringLiteral("tall.webp"));
    const RenderRun refused = runRender({ tall, "-o", output, "--scale", "95" });
    // The options themselves are valid, so this is a failed input with code 1 and not a usage
    // error with code 2.
    EXPECT_EQ(refused.exitCode, 1);
    // 50 x 18000 at 95 %: 47.5 goes up to 48, and 17100.
    EXPECT_EQ(refused.err.toStdString(),
              ("lustrava-render: " + tall
               + ": The composite is 48 × 17100 pixels; WebP holds at most 16383 × "
                 "16383.\n")
                  .toStdString());
    EXPECT_FALSE(QFile::exists(output));
    // The same input and path at half size: 9000 rows are within the limit, so the earlier refusal
    // was due to the reduced size alone.
    const RenderRun written = runRender({ tall, "-o", output, "--scale", "50" });
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(headerSize(output), QSize(25, 9000));
}

} // namespace

// Every format of the save panel, with its options, written byte for byte as the application's save
// would write it.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/ImageDestination.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// What the application's save writes for a type and the save options' properties.
QByteArray savedByTheApplication(const QString &input, const QString &type, const QVariantMap &properties)
{
    QByteArray data;
    // The destination is given the address of data, so data is declared first and outlives it.
    const auto destination = ImageDestination::createWithData(&data, type);
    EXPECT_TRUE(destination) << type.toStdString();
    // EXPECT_TRUE only records a failure and goes on, and ASSERT_TRUE cannot be used in a function
    // that returns a value, so this return is what keeps a null destination from being used.
    if (!destination)
        return {};
    destination->addImage(compositeOf(input), properties);
    const Status written = destination->finalize();
    EXPECT_TRUE(written) << written.reason().toStdString();
    return data;
}

// Takes a fraction where the command line takes a percentage: --quality 30 is expected to match
// quality(0.3).
QVariantMap quality(double q)
{
    return { { kCGImageDestinationLossyCompressionQuality, q } };
}

// The code sits one level down, in a TIFF dictionary of its own inside the properties, unlike the
// quality, which is at the top level.
QVariantMap compression(int code)
{
    return { { kCGImagePropertyTIFFDictionary, QVariantMap { { kCGImagePropertyTIFFCompression, code } } } };
}

} // namespace

TEST(CliOutputFormats, WritesWhatTheSavePanelWrites)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 37, 23, 21);
    struct Case
    {
        QStringList arguments;
        // Relative to the temporary folder, and different in every case, so that no run overwrites
        // the output of another and the files can still be compared after the loop.
        const char *file;
        QString type;
        QVariantMap properties;
    };
    // Rows without --quality pin the default of 0.85 and the TIFF row without --compression pins
    // LZW. The format follows the extension, in capitals too (f.JPEG), or --format where there is
    // none. With -d the name is made from the input's, so photo.png becomes "photo Reflection"
    // with the format's extension.
    const Case cases[] = {
        { { "-o", "a.webp" }, "a.webp", typeWebP, quality(0.85) },
        { { "-o", "b.webp", "--quality", "30" }, "b.webp", typeWebP, quality(0.3) },
        { { "-o", "c.jp2", "--quality", "50" }, "c.jp2", typeJPEG2000, quality(0.5) },
        { { "-o", "d.jp2" }, "d.jp2", typeJPEG2000, quality(0.85) },
        { { "-o", "e.jpg", "--quality", "20" }, "e.jpg", typeJPEG, quality(0.2) },
        { { "-o", "f.JPEG" }, "f.JPEG", typeJPEG, quality(0.85) },
        { { "-o", "g.tif", "--compression", "none" },
          "g.tif",
          typeTIFF,
          compression(TiffCompressionCode::none) },
        { { "-o", "h.tiff", "--compression", "deflate" },
          "h.tiff",
          typeTIFF,
          compression(TiffCompressionCode::deflate) },
        { { "-o", "i.tiff", "--compression", "packbits" },
          "i.tiff",
          typeTIFF,
          compression(TiffCompressionCode::packBits) },
        { { "-o", "j.tif" }, "j.tif", typeTIFF, compression(TiffCompressionCode::lzw) },
        { { "-o", "k.bmp" }, "k.bmp", typeBMP, {} },
        { { "-o", "no-extension", "--format", "webp", "--quality", "70" },
          "no-extension",
          typeWebP,
          quality(0.7) },
        { { "-d", "out", "--format", "jp2", "--quality", "10" },
          "out/photo Reflection.jp2",
          typeJPEG2000,
          quality(0.1) },
        { { "-d", "out", "--format", "webp" }, "out/photo Reflection.webp", typeWebP, quality(0.85) },
    };
    RenderSetup setup;
    // The output arguments are relative, so the run has to start in the temporary folder for them
    // to land where dir.filePath looks.
    setup.workingDirectory = dir.path();
    for (const Case &c : cases) {
        const RenderRun run = runRender(QStringList { input } + c.arguments, setup);
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.err.toStdString();
        // Whole files are compared, not decoded pixels: a lossless TIFF decodes to the same
        // picture under every compression, so a wrong code would go unnoticed otherwise.
        EXPECT_EQ(fileBytes(dir.filePath(c.file)), savedByTheApplication(input, c.type, c.properties))
            << c.file;
    }
    // The options reach the encoder: another quality, other bytes.
    EXPECT_NE(fileBytes(dir.filePath("a.webp")), fileBytes(dir.filePath("b.webp")));
    // Here the pair is quality 50 against the default 85.
    EXPECT_NE(fileBytes(dir.filePath("c.jp2")), fileBytes(dir.filePath("d.jp2")));
}

TEST(CliOutputFormats, UsageErrorsNameTheWayOut)
{
    struct Case
    {
        QStringList arguments;
        const char *said;
    };
    // No a.png is created for these runs: the arguments alone must be enough for the refusal. In
    // the last row no format is named, so -d means PNG, which takes no quality.
    const Case cases[] = {
        { { "a.png", "-o", "no-extension" }, "use --format" },
        { { "a.png", "-o", "x.gif" }, "use --format" },
        { { "a.png", "-o", "x.png", "--format", "gif" }, "unknown format" },
        { { "a.png", "-o", "x.png", "--quality", "50" }, "--quality is for JPEG, WebP and JPEG 2000" },
        { { "a.png", "-o", "x.jpg", "--quality", "101" }, "from 0 to 100" },
        { { "a.png", "-o", "x.jpg", "--quality", "nan" }, "from 0 to 100" },
        { { "a.png", "-o", "x.jpg", "--compression", "lzw" }, "--compression is for TIFF" },
        { { "a.png", "-o", "x.tif", "--compression", "zip" }, "none, lzw, deflate or packbits" },
        { { "a.png", "-d", "out", "--quality", "50" }, "--quality is for" },
    };
    for (const Case &c : cases) {
        const RenderRun run = runRender(c.arguments);
        // Exit status 2 marks a usage error, as opposed to the 1 expected below for a picture that
        // fails.
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    }
    // What --help says about the format matches what the parser does.
    const QString help = QString::fromUtf8(runRender({ "--help" }).out);
    // A name without a known extension is refused in the first two rows, so the help must not
    // promise PNG as a general fallback, only for -d and for standard output.
    EXPECT_FALSE(help.contains("else png"));
    EXPECT_TRUE(help.contains("png for -d DIR and -o -")) << help.toStdString();
    for (const char *format : { "webp", "jp2", "--quality", "--compression" })
        EXPECT_TRUE(help.contains(format)) << format;
}

// A composite its format cannot hold is refused from the plan, before its picture is read: a file cut
// short after its header gets the limit's message, not the damage's. With the default settings the
// reflection is as high as the picture, so the composite is w x 2h.
TEST(CliOutputFormats, FormatLimitsAreCheckedBeforeAnyWork)
{
    QTemporaryDir dir;
    // Writes a whole picture and then cuts it. A PNG has 8 bytes of signature and 25 of header
    // chunk, so 64 bytes keep the size readable and leave 31 bytes of what follows, too little to
    // decode the picture.
    const auto cutAfterHeader = [&](const QString &name, int w, int h) {
        const QString path = writeInputPicture(dir.filePath(name), w, h);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.resize(64)); // the signature and the header chunk, a little of the data
        return path;
    };
    // Its composite is 50 × 18000, too high for WebP though narrow enough; the next one is 70000 ×
    // 6, too wide for JPEG though low enough.
    const QString tall = cutAfterHeader("tall.png", 50, 9000);
    const QString wide = cutAfterHeader("wide.png", 70000, 3);
    // Left whole, since this one must be written: its composite is 16383 × 2, exactly at WebP's
    // width limit, which shows that the limit itself is still allowed.
    const QString widest = writeInputPicture(dir.filePath("widest.png"), 16383, 1);
    struct Case
    {
        QStringList arguments;
        // Empty when the composite goes to standard output, where there is no file to look for.
        QString output;
        QString err; // empty: written
        bool fromStandardInput = false;
    };
    const Case cases[] = {
        { { tall, "-o", "tall.webp" },
          "tall.webp",
          "lustrava-render: " + tall
              + ": The composite is 50 × 18000 pixels; WebP holds at most 16383 × 16383.\n" },
        { { wide, "-o", "wide.jpg" },
          "wide.jpg",
          "lustrava-render: " + wide
              + ": The composite is 70000 × 6 pixels; JPEG holds at most 65500 × 65500.\n" },
        { { "-", "-o", "-", "--format", "jpeg" },
          {},
          "lustrava-render: standard input: The composite is 70000 × 6 pixels; JPEG holds at most 65500 × "
          "65500.\n",
          true },
        { { widest, "-o", "widest.webp" }, "widest.webp", {} },
    };
    // Standard input's picture is whole: its size is known only once it is read.
    const QString wholeWide = writeInputPicture(dir.filePath("whole-wide.png"), 70000, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Made anew for each case, so that the standard input file of one does not carry over to
        // the next.
        RenderSetup setup;
        setup.workingDirectory = dir.path();
        if (c.fromStandardInput)
            setup.standardInputFile = wholeWide;
        const RenderRun run = runRender(c.arguments, setup);
        EXPECT_EQ(run.exitCode, c.err.isEmpty() ? 0 : 1);
        // The whole text is compared, so a refusal says this one line and nothing else, and a
        // successful run stays silent.
        EXPECT_EQ(run.err.toStdString(), c.err.toStdString());
        if (!c.output.isEmpty()) {
            // The file must exist exactly when no error is expected: a refused run leaves no empty
            // or partial output behind.
            EXPECT_EQ(QFile::exists(dir.filePath(c.output)), c.err.isEmpty());
        }
        // With -o - the picture itself would be on standard output, so a refusal must leave that
        // empty and keep its message to standard error.
        if (c.fromStandardInput) {
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
    // Existing is not enough for the picture at the limit: it must also hold the bytes of an
    // ordinary save at the default quality.
    EXPECT_EQ(fileBytes(dir.filePath("widest.webp")), savedByTheApplication(widest, typeWebP, quality(0.85)));
}

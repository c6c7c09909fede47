/*
 * Checks the command line at two levels: parseCliArguments is called directly, and the built
 * renderer is run as a process of its own through render(). The process tests work in temporary
 * folders and judge a run by its exit code, its error text and the files it leaves. They expect 0
 * for success, 1 when a picture could not be read, made or written, and 2 for an unknown option.
 */
#include "CorpusFiles.h"
#include "Pictures.h"
#include "WriteFailures.h"

#include "cli/BatchPlan.h"
#include "cli/CliOptions.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

struct RunResult
{
    int exitCode;
    QString out;
    QString err;
};

// Runs the renderer to its end, waiting at most 60 seconds, and keeps the two output streams
// apart: the tests look for help on standard output and for failures on standard error.
RunResult render(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(LUSTRAVA_RENDER_EXE), arguments);
    process.waitForFinished(60000);
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
             QString::fromUtf8(process.readAllStandardError()) };
}

QString writePicture(const QTemporaryDir &dir, const QString &name, int w, int h)
{
    const QString path = dir.filePath(name);
    // ASSERT cannot be used in a function that returns a value, so a failed write is recorded here
    // and the path is returned all the same.
    EXPECT_TRUE(PictureWriter::writeFile(randomBitmap(w, h, 9, true).image(), path, "png", {}));
    return path;
}

} // namespace

TEST(CliOptions, UsageErrors)
{
    // Each list breaks one rule, among them no input, no output, both kinds of output, two inputs
    // for one output file, a value out of range, an option without its value and a colour of five
    // digits.
    const QStringList bad[] = {
        {},
        { "a.png" },
        { "a.png", "-o", "x.png", "-d", "dir" },
        { "a.png", "b.png", "-o", "x.png" },
        { "a.png", "-o", "x.unknown" },
        { "a.png", "-o", "x.png", "--alpha", "300" },
        { "a.png", "-o", "x.png", "--alpha", "lots" },
        { "a.png", "-o", "x.png", "--gradient" },
        { "a.png", "-o", "x.png", "--background", "#12345" },
        { "a.png", "-o", "x.png", "--wobble", "3" },
        { "a.png", "-d", "d", "-j", "0" },
    };
    for (const QStringList &args : bad)
        EXPECT_FALSE(parseCliArguments(args).ok()) << args.join(' ').toStdString();

    // Covers what must be accepted: an extension in capitals and a value joined with "=" as well
    // as one given separately.
    const CliParse good
        = parseCliArguments({ "a.jpg", "-o", "out.TIFF", "--alpha=120", "--background", "#ff000080" });
    ASSERT_TRUE(good.ok()) << good.error.toStdString();
    EXPECT_EQ(good.options.format, "tiff");
    EXPECT_EQ(good.options.settings.at("alpha"), 120.0f);
    ASSERT_TRUE(good.options.background);
    // The last two digits are the alpha: 80 in hexadecimal is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(good.options.background->alpha, 128 / 255.0, 1e-9);
    EXPECT_TRUE(parseColor("steelblue").has_value());
}

TEST(Cli, WritesTheCompositeAndReportsFailures)
{
    QTemporaryDir dir;
    const QString input = writePicture(dir, "photo.png", 40, 30);
    const QString output = dir.filePath("photo Reflection.png");
    RunResult run = render({ input, "-o", output, "--image-perspective", "50" });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Result<QImage> read = PictureIO::readFile(output);
    ASSERT_TRUE(read.ok());
    // The width stays 40 and the height doubles from 30 to 60.
    EXPECT_EQ(read.value().size(), QSize(40, 60));

    // Several inputs into a folder, one of them broken: the others still land, exit 1.
    QFile broken(dir.filePath("broken.png"));
    broken.open(QIODevice::WriteOnly);
    broken.write("not a picture");
    broken.close();
    // Only the last extension is dropped for the output name, so this becomes "archive.tar
    // Reflection.tiff". The format "tif" likewise gives files ending in ".tiff".
    const QString second = writePicture(dir, "archive.tar.png", 10, 10);
    QDir(dir.path()).mkdir("out");
    run = render(
        { input, broken.fileName(), second, "-d", dir.filePath("out"), "-j", "2", "--format", "tif" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("broken.png")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/photo Reflection.tiff")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/archive.tar Reflection.tiff")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out/broken Reflection.tiff")));

    // A composite that cannot be made is an error, and no file appears.
    run = render({ input, "-o", dir.filePath("none.png"), "--perspective-height", "1" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));

    // The parent folder does not exist, and the run must fail instead of passing over it.
    run = render({ input, "-o", dir.filePath("missing-folder/x.png") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("x.png"));

    EXPECT_EQ(render({ "--bogus" }).exitCode, 2);
    run = render({ "--help" });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("--perspective-width"));
    EXPECT_EQ(render({ "--version" }).exitCode, 0);
}

TEST(Cli, RefusesEveryDamagedPictureByName)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("in");
    QDir(dir.path()).mkdir("out");
    const auto files = writeDamagedPictures(dir.filePath("in"));
    QStringList arguments;
    for (const auto &entry : files)
        arguments << entry.first;
    arguments << "-d" << dir.filePath("out") << "-j"
              << "4";
    const RunResult run = render(arguments);
    EXPECT_EQ(run.exitCode, 1);
    for (const auto &[path, picture] : files) {
        const QString output = outputPathInDirectory(path, dir.filePath("out"), "png");
        // Some damaged pictures may still decode. For those an output file is accepted, but
        // without one they must be named in the errors like the others.
        if (picture.mayDecode && QFile::exists(output))
            continue;
        EXPECT_TRUE(run.err.contains(path + ": ")) << picture.name.toStdString() << " not named";
        EXPECT_FALSE(QFile::exists(output)) << picture.name.toStdString();
    }
    // Nothing half-written is left behind either.
    for (const QString &name : QDir(dir.filePath("out")).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(" Reflection.png")) << name.toStdString();
}

TEST(Cli, FailedWritesNameTheFileAndLeaveWhatWasThere)
{
    QTemporaryDir dir;
    const QString input = writePicture(dir, "photo.png", 30, 20);
    for (const FailingTarget &target : failingTargets(dir.path())) {
        const TargetState before = stateOf(target.path);
        // The format is given outright, so the target's extension does not decide it; an unknown
        // extension would be a usage error and not a failed write.
        const RunResult run = render({ input, "-o", target.path, "--format", "png" });
        EXPECT_EQ(run.exitCode, 1) << target.what;
        EXPECT_TRUE(run.err.contains(target.path)) << target.what << ": " << run.err.toStdString();
        // A message that ends in a colon would have named the file and left out the reason.
        EXPECT_FALSE(run.err.trimmed().endsWith(':')) << target.what << " gave no reason";
        // Files, folders and devices alike are left exactly as they were.
        EXPECT_TRUE(stateOf(target.path) == before) << target.what;
    }
    // Comes before the temporary folder goes out of scope, because its destructor has to delete
    // what failingTargets made in it.
    unlock(dir.path());
}

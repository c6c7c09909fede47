#include "CorpusFiles.h"
#include "Pictures.h"

#include "cli/CliOptions.h"
#include "cli/RenderJob.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
    QString error;
    EXPECT_TRUE(PictureWriter::writeFile(randomBitmap(w, h, 9, true).image(), path, "png", {}, &error));
    return path;
}

} // namespace

TEST(CliOptions, UsageErrors)
{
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

    const CliParse good
        = parseCliArguments({ "a.jpg", "-o", "out.TIFF", "--alpha=120", "--background", "#ff000080" });
    ASSERT_TRUE(good.ok()) << good.error.toStdString();
    EXPECT_EQ(good.options.format, "tiff");
    EXPECT_EQ(good.options.settings.at("alpha"), 120.0f);
    ASSERT_TRUE(good.options.background);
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
    const PictureIO::ReadResult read = PictureIO::readFile(output);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.image.size(), QSize(40, 60));

    // Several inputs into a folder, one of them broken: the others still land, exit 1.
    QFile broken(dir.filePath("broken.png"));
    broken.open(QIODevice::WriteOnly);
    broken.write("not a picture");
    broken.close();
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
    const bool root = geteuid() == 0;
    QDir(dir.path()).mkdir("locked");
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QDir(dir.path()).mkdir("a-folder");
    // A device that is always full; our own node when we may make one, so /dev/full is never at risk.
    QString full = QStringLiteral("/dev/full");
    if (root && ::mknod(dir.filePath("full").toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        full = dir.filePath("full");
    const QString readOnly = dir.filePath("read-only.png");
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old picture");
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);

    struct Case
    {
        const char *what;
        QString output;
        bool applies;
    };
    const Case cases[] = {
        // Root writes anywhere it has permission bits against it; /proc takes no new files from anyone.
        {"unwritable folder", root ? QStringLiteral("/proc/self/out.png") : dir.filePath("locked/out.png"), true},
        {"a folder", dir.filePath("a-folder"), true},
        {"vanished folder", dir.filePath("gone/out.png"), true},
        {"no space", full, true},
        {"read-only file", readOnly, !root},
    };
    for (const Case &c : cases) {
        if (!c.applies)
            continue;
        const RunResult run = render({input, "-o", c.output, "--format", "png"});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains(c.output)) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.trimmed().endsWith(':')) << c.what << " gave no reason";
    }
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the old picture"));
    EXPECT_TRUE(QFileInfo(full).exists() && !QFileInfo(full).isFile()) << "the device was replaced";
    EXPECT_TRUE(QDir(dir.filePath("a-folder")).exists());
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

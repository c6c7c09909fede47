// The command line is the renderer's own: names that look like a toolkit's options are pictures like any
// other, and a name is used byte for byte, never written under another name.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

struct RawRun
{
    int exitCode = -1;
    QByteArray err;
};

// Runs with arguments as raw bytes in the folder, as a shell passes them.
RawRun runRaw(const std::vector<QByteArray> &arguments, const QString &folder)
{
    RawRun run;
    const QByteArray errPath = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".stderr")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = spawnRender(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start lustrava-render";
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = fileBytes(QString::fromLocal8Bit(errPath));
    QFile::remove(QString::fromLocal8Bit(errPath));
    return run;
}

// The names in the folder as the file system holds them, sorted.
std::vector<QByteArray> entries(const QString &folder)
{
    std::vector<QByteArray> names;
    if (DIR *d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *e = ::readdir(d))
            if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Qt's own options ("-platform NAME", "-reverse", "-qwindowtitle T", ...) mean nothing to the renderer.
TEST(CliArguments, NamesLikeToolkitOptionsArePicturesOrUnknownOptions)
{
    QTemporaryDir dir;
    const QString photo = writeInputPicture(dir.filePath("photo.png"), 13, 7);
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString output; // written when the exit code is 0
    };
    for (const QString &name : { QStringLiteral("-platform"), QStringLiteral("-reverse"),
                                 QStringLiteral("-qwindowtitle"), QStringLiteral("-plugin") })
        ASSERT_TRUE(QFile::copy(photo, dir.filePath(name)));
    const Case cases[] = {
        // After "--" every argument is an input: the picture named "-platform" next to another.
        { { "-d", "out", "--", "-platform", "photo.png" }, 0, "out/-platform Reflection.png" },
        { { "-o", "reverse.png", "--", "-reverse" }, 0, "reverse.png" },
        { { "-o", "plugin.png", "--", "-plugin" }, 0, "plugin.png" },
        { { "-o", "title.png", "--", "-qwindowtitle" }, 0, "title.png" },
        // Before it, they are options the renderer does not know.
        { { "-reverse", "photo.png", "-o", "unknown.png" }, 2, {} },
        { { "photo.png", "-o", "unknown.png", "-qwindowtitle" }, 2, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        RenderSetup setup;
        setup.workingDirectory = dir.path();
        const RenderRun run = runRender(c.arguments, setup);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("unknown option"))) << run.err.toStdString();
        }
        if (!c.output.isEmpty()) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.output)));
        }
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("out/photo Reflection.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("unknown.png")));
}

namespace {

QByteArray inFolder(const QByteArray &folder, const QByteArray &name)
{
    return folder + '/' + name;
}

// Copies a picture to a name Qt cannot spell: made under one it can, then renamed to the bytes.
void copyToBytes(const QString &from, const QString &folder, const QByteArray &name)
{
    const QString placeholder = QDir(folder).filePath(QStringLiteral("placeholder"));
    ASSERT_TRUE(QFile::copy(from, placeholder));
    ASSERT_EQ(::rename(QFile::encodeName(placeholder).constData(),
                       inFolder(QFile::encodeName(folder), name).constData()),
              0);
}

// The picture in a file whose name Qt cannot spell, read through a descriptor opened by its bytes.
Bitmap decodedBytesFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path.toStdString();
    const Bitmap decoded = decodedFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return decoded;
}

int removeEntry(const char *path, const struct stat *, int, FTW *)
{
    return ::remove(path);
}

// Removes a folder that holds names Qt cannot spell, which QTemporaryDir could not remove.
void removeByBytes(const QString &folder)
{
    ::nftw(QFile::encodeName(folder).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

// A file name is bytes: one that is not UTF-8 (a Latin-1 "café" from an old disk, find -print0 | xargs -0)
// is read, and its output written, under its very bytes; an input that cannot be used fails alone.
TEST(CliArguments, NamesThatAreNotUtf8AreUsedByteForByte)
{
    QTemporaryDir dir;
    const QString ok1 = writeInputPicture(dir.filePath("ok1.png"), 13, 7, 1);
    const QString ok2 = writeInputPicture(dir.filePath("ok2.png"), 9, 5, 2);
    const QString latin = writeInputPicture(dir.filePath("latin source.png"), 11, 6, 3);
    const QByteArray cafe("caf\xe9.png"); // Latin-1
    copyToBytes(latin, dir.path(), cafe);
    const Bitmap expected = compositeOf(latin);

    // A batch with a Latin-1 name amid UTF-8 ones: all three written, that one under its bytes.
    RawRun run = runRaw({ "-d", "out", "ok1.png", cafe, "ok2.png" }, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QString out = dir.filePath("out");
    const QByteArray here = QFile::encodeName(dir.path());
    EXPECT_EQ(
        entries(out),
        (std::vector<QByteArray> { "caf\xe9 Reflection.png", "ok1 Reflection.png", "ok2 Reflection.png" }));
    EXPECT_TRUE(
        sameBytes(decodedBytesFile(inFolder(QFile::encodeName(out), "caf\xe9 Reflection.png")), expected));
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/ok1 Reflection.png")), compositeOf(ok1)));
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/ok2 Reflection.png")), compositeOf(ok2)));

    // -o to such a name, -d into such a folder, and a name that is bytes of no encoding at all.
    struct Case
    {
        const char *what;
        std::vector<QByteArray> arguments;
        QByteArray folder; // of the output, inside the test's folder
        QByteArray output;
    };
    const Case cases[] = {
        { "-o to a Latin-1 name", { "ok1.png", "-o", "d\xe9j\xe0.png" }, ".", "d\xe9j\xe0.png" },
        { "-d into a Latin-1 folder", { cafe, "-d", "f\xeate" }, "f\xeate", "caf\xe9 Reflection.png" },
        { "stray bytes, -o", { cafe, "-o", "\xff\xfe.tiff" }, ".", "\xff\xfe.tiff" },
        { "an overlong slash is no slash", { cafe, "-o", "a\xc0\xafb.png" }, ".", "a\xc0\xafb.png" },
    };
    for (const Case &c : cases) {
        run = runRaw(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err.toStdString();
        const QByteArray written = inFolder(inFolder(here, c.folder), c.output);
        struct stat info;
        ASSERT_EQ(::stat(written.constData(), &info), 0) << c.what;
        if (c.arguments.front() == cafe) {
            EXPECT_TRUE(sameBytes(decodedBytesFile(written), expected)) << c.what;
        }
    }

    // One input that cannot be used fails alone, named in its bytes; the others are written.
    run = runRaw({ "-d", "again", "ok1.png", "gone\xe9.png", cafe }, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, "lustrava-render: gone\\xE9.png: The file does not exist.\n");
    EXPECT_EQ(entries(dir.filePath("again")),
              (std::vector<QByteArray> { "caf\xe9 Reflection.png", "ok1 Reflection.png" }));

    // Names in the other messages are its bytes too: a skipped output, an output that is its input.
    run = runRaw({ "-n", "-d", "again", cafe }, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err,
              "lustrava-render: caf\\xE9.png: skipped: \"again/caf\\xE9 Reflection.png\" exists "
              "(--no-clobber)\n");
    run = runRaw({ cafe, "-o", cafe }, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "lustrava-render: caf\\xE9.png: refused: the output \"caf\\xE9.png\" is this input "
              "itself, which is left as it is\n");
    EXPECT_TRUE(sameBytes(decodedBytesFile(inFolder(here, cafe)), decodedFile(latin)));

    // Nothing was written under a respelt name (U+FFFD's bytes in place of the Latin-1 one).
    for (const QString &folder : { dir.path(), out }) {
        for (const QByteArray &name : entries(folder)) {
            EXPECT_FALSE(name.contains("\xef\xbf\xbd")) << name.toStdString();
        }
    }
    removeByBytes(dir.path());
}

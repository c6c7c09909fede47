// The command line is the renderer's own: names that look like a toolkit's options are pictures like any
// other, and a name is used byte for byte or refused, never written under another name.

#include "RenderProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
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

// A file name is bytes; one that is no UTF-8 would be read or written under another name.
TEST(CliArguments, NamesThatAreNotUtf8AreRefusedNotRenamed)
{
    QTemporaryDir dir;
    writeInputPicture(dir.filePath("photo.png"), 9, 5);
    const QByteArray bad("\xff\xfe.png");
    // Made under a name Qt can spell, then renamed to the bytes.
    ASSERT_TRUE(QFile::copy(dir.filePath("photo.png"), dir.filePath("placeholder")));
    const QByteArray target = QFile::encodeName(dir.path()) + '/' + bad;
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("placeholder")).constData(), target.constData()), 0);
    const std::vector<QByteArray> before = entries(dir.path());
    const std::vector<QByteArray> cases[] = {
        { "photo.png", "-o", bad },
        { bad, "-o", "out.png" },
        { bad, "-d", "folder" },
        { "photo.png", "-d", "\xff" },
    };
    for (const std::vector<QByteArray> &arguments : cases) {
        const RawRun run = runRaw(arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("is not valid UTF-8")) << run.err.toStdString();
        // Nothing written, in particular not under the name with U+FFFD in place of the bytes.
        EXPECT_EQ(entries(dir.path()), before);
        EXPECT_FALSE(QDir(dir.path()).exists("folder"));
    }
    // Qt could not remove it by its name either.
    ::unlink(target.constData());
    for (const QByteArray &name : entries(dir.path()))
        ::unlink((QFile::encodeName(dir.path()) + '/' + name).constData());
}

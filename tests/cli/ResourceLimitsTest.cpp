// A machine with few file descriptors to spare: the renderer says so per input and carries on, and never
// ends on a signal (GLib's dispatcher used to trap when it could not make its wake-up pipe).

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

struct LimitedRun
{
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    QString err;
};

// Runs lustrava-render in folder with at most descriptors open files, as "ulimit -n" gives it: a child
// that closes what it inherited, lowers its limit and becomes the renderer.
LimitedRun runWithDescriptors(int descriptors, const QStringList &arguments, const QString &folder)
{
    std::vector<std::string> args { LUSTRAVA_RENDER_EXE };
    for (const QString &a : arguments)
        args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    const QProcessEnvironment env = renderEnvironment();
    for (const QString &key : env.keys())
        envs.push_back((key + '=' + env.value(key)).toStdString());
    std::vector<char *> envp;
    for (std::string &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray errPath = QFile::encodeName(QDir(folder).filePath(QStringLiteral("stderr.txt")));

    LimitedRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0
            || ::chdir(where.constData()) != 0)
            ::_exit(120);
        ::close_range(3, ~0U, 0);
        const rlimit limit { rlim_t(descriptors), rlim_t(descriptors) };
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(121);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(122);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork";
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.signalled = WIFSIGNALED(status);
    run.signal = run.signalled ? WTERMSIG(status) : 0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = QString::fromUtf8(fileBytes(QString::fromLocal8Bit(errPath)));
    QFile::remove(QString::fromLocal8Bit(errPath));
    return run;
}

} // namespace

TEST(CliResourceLimits, FewDescriptorsGiveAMessagePerInputNeverASignal)
{
    struct Case
    {
        int descriptors;
        const char *jobs;
        bool someWritten; // at least one input fits in what is left
    };
    const Case cases[] = {
        { 18, "1", true },
        { 24, "8", true },
        { 40, "64", true },
        { 12, "4", true },
        { 6, "2", false },
#ifndef __SANITIZE_ADDRESS__
        // The sanitizers' runtime needs descriptors of its own to report anything.
        { 4, "1", false },
#endif
    };
    QTemporaryDir dir;
    QStringList inputs;
    for (int i = 0; i < 10; ++i)
        inputs << writeInputPicture(dir.filePath(QStringLiteral("in%1.png").arg(i)), 40 + i, 30,
                                    uint32_t(i + 1));
    for (const Case &c : cases) {
        const QString what = QStringLiteral("ulimit -n %1, -j %2").arg(c.descriptors).arg(c.jobs);
        SCOPED_TRACE(what.toStdString());
        const QString out = QStringLiteral("out-%1-%2").arg(c.descriptors).arg(c.jobs);
        const LimitedRun run = runWithDescriptors(
            c.descriptors, QStringList { "-j", c.jobs, "-d", out, "--format", "webp" } + inputs, dir.path());
        EXPECT_FALSE(run.signalled) << "signal " << run.signal << ": " << run.err.toStdString();
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.err.toStdString();

        // Every input written whole, or failed with a line of its own.
        int written = 0;
        bool allWritten = true;
        for (const QString &input : inputs) {
            const QString name = QFileInfo(input).completeBaseName();
            const QString output = dir.filePath(QStringLiteral("%1/%2 Reflection.webp").arg(out, name));
            const bool said = run.err.contains(QStringLiteral("lustrava-render: %1: ").arg(input));
            if (QFile::exists(output)) {
                ++written;
                EXPECT_FALSE(said) << name.toStdString();
                EXPECT_FALSE(decodedFile(output).isNull()) << name.toStdString();
            } else {
                allWritten = false;
                EXPECT_TRUE(said) << name.toStdString() << ": " << run.err.toStdString();
            }
        }
        EXPECT_EQ(run.exitCode, allWritten ? 0 : 1) << run.err.toStdString();
        if (c.someWritten) {
            EXPECT_GT(written, 0) << run.err.toStdString();
        }
        // Standard error holds our lines only.
        for (const QString &line : run.err.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QStringLiteral("lustrava-render: "))) << line.toStdString();
    }
}

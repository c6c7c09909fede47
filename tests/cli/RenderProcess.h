#pragma once

// Runs lustrava-render as a process, the way a user or a script does, and collects what it did: the
// exit code, both streams and (on a pseudo-terminal) what a terminal would show.

#include "Pictures.h"
#include "WriteFailures.h"

#include "platform/PictureWriter.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char **environ;

namespace lustrava::testing {

struct RenderRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

struct RenderSetup
{
    QString workingDirectory;
    QString standardInputFile; // else no input at all
    QString standardOutputFile; // else collected into out
    bool appendOutput = false;
    QProcessEnvironment extra; // added to the environment
    QStringList unset; // taken out of it
};

// A runtime and a config folder of the tests' own, so that no user's settings are read and Qt has no
// reason to warn about the runtime folder.
inline QProcessEnvironment renderEnvironment()
{
    static QTemporaryDir home;
    static const bool made = [] {
        QDir(home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkdir(QStringLiteral("config"));
        return true;
    }();
    (void)made;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

inline RenderRun runRender(const QStringList &arguments, const RenderSetup &setup = {})
{
    QProcess process;
    QProcessEnvironment env = renderEnvironment();
    for (const QString &key : setup.extra.keys())
        env.insert(key, setup.extra.value(key));
    for (const QString &key : setup.unset)
        env.remove(key);
    process.setProcessEnvironment(env);
    if (!setup.workingDirectory.isEmpty())
        process.setWorkingDirectory(setup.workingDirectory);
    if (!setup.standardInputFile.isEmpty())
        process.setStandardInputFile(setup.standardInputFile);
    else
        process.setStandardInputFile(QProcess::nullDevice());
    if (!setup.standardOutputFile.isEmpty())
        process.setStandardOutputFile(setup.standardOutputFile,
                                      setup.appendOutput ? QIODevice::Append : QIODevice::Truncate);
    process.start(QStringLiteral(LUSTRAVA_RENDER_EXE), arguments);
    // A guard against a hang only; no result depends on how long the run takes.
    EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(' ').toStdString();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError()) };
}

// A small photo-like PNG of its own for every seed.
inline QString writeInputPicture(const QString &path, int w, int h, uint32_t seed = 9)
{
    const Status written = PictureWriter::writeFile(randomBitmap(w, h, seed, true).image(), path, "png", {});
    EXPECT_TRUE(written) << written.reason().toStdString();
    return path;
}

struct TerminalRun
{
    int exitCode = -1;
    QByteArray terminal; // what the terminal received
    QByteArray err; // standard error, when it is not the terminal
};

// Starts lustrava-render with the arguments as raw bytes and the renderer's environment; -1 when it
// cannot be started.
inline pid_t spawnRender(const std::vector<QByteArray> &arguments, const posix_spawn_file_actions_t &actions)
{
    std::vector<QByteArray> args { QByteArray(LUSTRAVA_RENDER_EXE) };
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (QByteArray &a : args)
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
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Runs with one standard stream (0, 1 or 2) on a pseudo-terminal, the others on files.
inline TerminalRun runOnTerminal(const QStringList &arguments, int terminalStream, const QString &folder)
{
    TerminalRun run;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const QByteArray errPath = QFile::encodeName(QDir(folder).filePath(QStringLiteral("stderr.txt")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
    for (int stream = 0; stream <= 2; ++stream) {
        if (stream == terminalStream)
            posix_spawn_file_actions_adddup2(&actions, slave, stream);
        else if (stream == 2)
            posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        else
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY,
                                             0);
    }
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addclose(&actions, slave);

    std::vector<QByteArray> args;
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    const pid_t pid = spawnRender(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    if (pid < 0) {
        ::close(master);
        ADD_FAILURE() << "cannot start lustrava-render";
        return run;
    }
    // Once the process has ended and closed its side, reading gives EIO.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.terminal.append(buffer, n);
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = fileBytes(QString::fromLocal8Bit(errPath));
    return run;
}

// A config folder of a test's own, for runs that read the stored settings (--settings, presets).
struct ConfigFolder
{
    QTemporaryDir home;
    QString settingsFile() const { return home.filePath("lustrava/lustrava.conf"); }
    RenderSetup setup() const
    {
        RenderSetup s;
        s.extra.insert("XDG_CONFIG_HOME", home.path());
        return s;
    }
    void store(const QByteArray &text)
    {
        QDir(home.path()).mkpath("lustrava");
        ASSERT_TRUE(writeBytes(settingsFile(), text));
    }
};

} // namespace lustrava::testing

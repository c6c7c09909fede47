#pragma once

// The ways a write can fail, set up in a folder of the test's own. Root writes wherever permission bits
// stand against it, so there /proc, which takes no new files from anyone, is the unwritable folder, and
// the full disk is a device node of our own (the kernel's always-full device) rather than /dev/full.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lustrava::testing {

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Writing stops at this many bytes per file while it lives, as on a nearly full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int);
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What was at a target before a failed write, to compare with afterwards.
struct TargetState
{
    bool exists = false;
    bool isFile = false;
    bool isDir = false;
    QByteArray bytes; // of a regular file only
    bool operator==(const TargetState &) const = default;
};

inline TargetState stateOf(const QString &path)
{
    struct stat info;
    TargetState state;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.isFile = S_ISREG(info.st_mode);
    state.isDir = S_ISDIR(info.st_mode);
    if (state.isFile)
        state.bytes = fileBytes(path);
    return state;
}

// Paths that a write to exactly that path cannot go to.
struct FailingTarget
{
    const char *what;
    QString path;
};

inline std::vector<FailingTarget> failingTargets(const QString &dir)
{
    const QDir d(dir);
    std::vector<FailingTarget> targets;
    if (runningAsRoot()) {
        targets.push_back({ "unwritable folder", QStringLiteral("/proc/self/out.png") });
    } else {
        d.mkdir(QStringLiteral("locked"));
        QFile::setPermissions(d.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        targets.push_back({ "unwritable folder", d.filePath(QStringLiteral("locked/out.png")) });
    }
    d.mkdir(QStringLiteral("a-folder"));
    targets.push_back({ "a folder", d.filePath(QStringLiteral("a-folder")) });
    targets.push_back({ "vanished folder", d.filePath(QStringLiteral("gone/out.png")) });

    QString full = QStringLiteral("/dev/full");
    const QString own = d.filePath(QStringLiteral("full"));
    if (runningAsRoot() && ::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        full = own;
    targets.push_back({ "no space", full });

    const QString pipe = d.filePath(QStringLiteral("pipe"));
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
        targets.push_back({ "pipe nobody reads", pipe });

    if (!runningAsRoot()) {
        const QString readOnly = d.filePath(QStringLiteral("read-only.png"));
        writeBytes(readOnly, "the picture saved before");
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        targets.push_back({ "read-only file", readOnly });
    }
    return targets;
}

// Folders in which no new file can be made; a full disk comes from FileSizeLimit instead.
struct FailingFolder
{
    const char *what;
    QString folder;
};

inline std::vector<FailingFolder> failingFolders(const QString &dir)
{
    const QDir d(dir);
    std::vector<FailingFolder> folders;
    if (runningAsRoot()) {
        folders.push_back({ "unwritable folder", QStringLiteral("/proc/self") });
    } else {
        d.mkdir(QStringLiteral("locked"));
        QFile::setPermissions(d.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        folders.push_back({ "unwritable folder", d.filePath(QStringLiteral("locked")) });
    }
    folders.push_back({ "vanished folder", d.filePath(QStringLiteral("gone")) });
    const QString file = d.filePath(QStringLiteral("a-file"));
    writeBytes(file, "not a folder");
    folders.push_back({ "a file, not a folder", file });
    return folders;
}

// Lets the test's folder be removed again after failingTargets or failingFolders locked part of it.
inline void unlock(const QString &dir)
{
    QFile::setPermissions(QDir(dir).filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace lustrava::testing

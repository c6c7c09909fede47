#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace lustrava {

// A file as the system knows it: the same pair means the same file, whatever names or links lead to it.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file path leads to, links followed; none when nothing is there.
std::optional<FileIdentity> identityOfPath(const QString &path);
// The identity of an open descriptor's file when it is a regular file (standard input redirected from
// a file, standard output redirected into one).
std::optional<FileIdentity> identityOfRegularDescriptor(int fd);

// The path with every link and "." or ".." resolved; empty when nothing is there.
QString canonicalPath(const QString &path);

// The absolute path a write to path lands on: links followed one by one, also one that leads nowhere
// yet, and the folder made canonical.
QString resolvedTarget(const QString &path);

} // namespace lustrava

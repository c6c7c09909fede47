#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace lustrava {

// Writes a file so that a failure never destroys what was there: a regular file (or a new one) is
// written beside its target and renamed into place on commit; a device or pipe such as /dev/full is
// written to directly, since renaming over it would replace the device with a plain file.
//
// A link is followed to the file it leads to, which is replaced; the link stays. An existing file keeps
// its permissions; one the user may not write is refused, as is a folder. Where the file system has
// unnamed temporaries (O_TMPFILE) nothing appears beside the target until it is complete; elsewhere
// (vfat, NFS, SMB) the temporary is "<target's name>.lustrava.XXXXXX", six letters or digits, made
// afresh, never an existing file's name.
class SafeFile
{
public:
    explicit SafeFile(const QString &path);
    // The path as the file system holds it: a name that is not UTF-8 is written under its very bytes.
    explicit SafeFile(QByteArray nativePath);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    Status open();
    QIODevice *device();
    // Writes all of bytes, going on after a short write so that a full disk gives its own reason.
    Status write(const QByteArray &bytes);
    // Finishes the file: flushed, synced, checked and, for a regular file, renamed into place.
    Status commit();
    void cancel();

    // For a process about to end on a signal: removes the temporary of every SafeFile being written
    // (the named ones; unnamed ones go with the process) and keeps any more from being made. Never
    // returns the files to use.
    static void discardPendingTemporaries();

    // The name of the target a named temporary's file name stands for ("x.png" for
    // "x.png.lustrava.AbC12d"); empty for any other name.
    static QByteArray targetOfTemporary(const QByteArray &fileName);

private:
    Status openTemporary();
    void closeTemporary(bool remove);

    QByteArray m_path;
    QByteArray m_target; // m_path with its links followed
    QByteArray m_temporary; // the named temporary being written, if any
    int m_fd = -1;
    bool m_existed = false;
    unsigned m_existingMode = 0;
    std::unique_ptr<QFile> m_file; // on m_fd, or on the device written directly
    bool m_direct = false;
};

} // namespace lustrava

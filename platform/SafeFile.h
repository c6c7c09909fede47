#pragma once

#include "platform/Result.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace lustrava {

// Writes a file so that a failure never destroys what was there: a regular file (or a new one) is
// written beside its target and renamed into place on commit; a device or pipe such as /dev/full is
// written to directly, since renaming over it would replace the device with a plain file.
class SafeFile
{
public:
    explicit SafeFile(const QString &path);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    Status open();
    QIODevice *device();
    // Writes all of bytes, going on after a short write so that a full disk gives its own reason.
    Status write(const QByteArray &bytes);
    // Finishes the file: flushed, checked and, for a regular file, renamed into place.
    Status commit();
    void cancel();

    // For a process about to end on a signal: removes the temporary of every SafeFile being written
    // (named ones, "x.png.AbCdEf", where the file system has no unnamed temporaries) and keeps any
    // more from being made. Never returns the files to use.
    static void discardPendingTemporaries();

private:
    void forgetTemporary();

    QString m_path;
    QByteArray m_temporary; // the named temporary being written, if any
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_direct;
};

} // namespace lustrava

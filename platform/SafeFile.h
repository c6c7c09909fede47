#pragma once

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

    bool open(QString *error);
    QIODevice *device();
    // Writes all of bytes; false with the reason.
    bool write(const QByteArray &bytes, QString *error);
    // Finishes the file: flushed, checked and, for a regular file, renamed into place.
    bool commit(QString *error);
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

#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;
class QUrl;

namespace lustrava {

// File names are bytes, and need not be UTF-8 (a name made on an older system holds Latin-1 bytes,
// "caf\xe9.png"). Qt's QString paths decode them as UTF-8 on every locale, and QFile encodes them
// back the same way, so such a name becomes U+FFFD and then names a file that is not there.
//
// A path here is a QString in which each byte that is not part of well-formed UTF-8 is kept as the
// lone surrogate U+DC80..U+DCFF of its value (the "surrogate escape" Python and others use): every
// name the system gives comes back byte for byte, and a UTF-8 name is the very QString Qt makes, so
// code that only compares, joins or splits paths at '/' is unchanged. Files are then opened and
// looked at through this namespace, by the bytes.
namespace LocalPath {

// The path for a name's bytes; toNative(fromNative(b)) == b for any bytes.
QString fromNative(QByteArrayView bytes);
// The bytes a path names. A lone surrogate that no name gives (outside U+DC80..U+DCFF, or a high
// one) is encoded as QString::toUtf8 does it.
QByteArray toNative(const QString &path);

// The local file a file: URL names, from its percent-encoded bytes (QUrl::toLocalFile decodes them
// as UTF-8 and loses the rest). Empty for a URL of another scheme.
QString fromUrl(const QUrl &url);
// The working folder, by its bytes.
QString currentFolder();
// The path made absolute against the working folder and cleaned, as QFileInfo::absoluteFilePath
// does, without decoding the working folder's name.
QString absolute(const QString &path);

// A path as people read it: each kept byte shown as the Latin-1 character of its value (the
// likeliest meaning of such a name), the rest as it is. Not a path to open.
QString shown(const QString &path);
// The last part of the path, shown.
QString shownFileName(const QString &path);
// A path for a message that must not guess: each kept byte written as "\xE9", the rest as it is.
QString escaped(const QString &path);

// What the file system says of the path, following links: QFileInfo's answer for a path that keeps no
// bytes (Qt resources, ":/...", included), the same from stat and access by the bytes otherwise.
struct Facts
{
    bool present = false;
    bool folder = false;
    bool regular = false;
    bool readable = false;
    qint64 bytes = 0;

    bool exists() const { return present; }
    bool isDir() const { return folder; }
    bool isFile() const { return regular; }
    bool isReadable() const { return readable; }
    qint64 size() const { return bytes; }
};
Facts facts(const QString &path);

// Opens the file the path names for reading, into the closed file given (by QFile's own name for a
// path that keeps no bytes, by the bytes otherwise); the reason when it cannot.
Status openForReading(QFile &file, const QString &path);

} // namespace LocalPath

} // namespace lustrava

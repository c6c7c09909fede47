#pragma once

#include "platform/Bitmap.h"
#include "platform/Result.h"

#include <QDir>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace lustrava {

// Opens a file in the desktop's default application for its type; false when that surely failed.
using FileOpener = std::function<bool(const QString &path)>;
bool openWithDefaultApplication(const QString &path);
// The same through xdg-open, as it resolves the default program, whose answer comes later: false when
// it cannot be started, and noProgram runs on the main thread when xdg-open says it has no way to open
// the file (its status 3). Without a desktop environment xdg-open runs the program itself and ends with
// that program's status, which says nothing about whether there is one: any other status is left alone.
bool openWithDefaultApplication(const QString &path, const std::function<void()> &noProgram);
// xdg-open's status for "no method available for opening" the file.
inline constexpr int xdgOpenNoMethod = 3;

// Our own folder in the temporary folder for hand-off and drag files: "lustrava-<user id>", made
// private (0700) so that a viewer browsing it sees only our pictures and nobody else puts files there.
// One that is there already is used when it is a folder (not a link) of ours, and made private again;
// anything else under that name is left alone and refused with the reason.
Result<QString> handOffFolder(const QString &temporaryFolder = QDir::tempPath());

// A new folder for one drag's file in the folder ("lustrava-drag-" and a UUID); empty when it cannot
// be made.
QString dragFolder(const QString &folder);

// Removes the hand-off files (UUID-named PNG files of ours, not links) and the drag folders older than
// maxAgeSeconds from the folder; the number of files removed. Links are never followed.
int removeOldHandOffFiles(const QString &folder, qint64 maxAgeSeconds = 24 * 60 * 60);
// At start-up: the same inside our hand-off folder of the temporary folder, and nowhere else. Nothing
// when that folder is not there or is not ours.
int removeOldHandOffFilesOfOurs(const QString &temporaryFolder = QDir::tempPath());

// A new hand-off path: the folder, then a fresh UUID in upper-case hexadecimal, then ".png".
QString handOffPath(const QString &folder);

// Writes the picture as PNG with the encoder properties at a new hand-off path in the folder and
// opens it. The path written, empty when there is no picture (nothing is written or opened); when it
// could not be written, the text to tell the user, naming the file and why (nothing is opened).
Result<QString> handOff(const Bitmap &picture, const QVariantMap &properties, const FileOpener &open,
                        const QString &folder);

// The message of the alert that tells a failed hand-off.
QString handOffFailureMessage();
// The alert that tells a hand-off no program could show: the message and the text naming the file.
QString noViewerMessage();
QString noViewerInformativeText(const QString &path);

} // namespace lustrava

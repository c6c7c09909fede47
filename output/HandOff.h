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
// The same through xdg-open, whose answer comes later: false when it cannot be started, and failed
// runs on the main thread when it finds no program for the file.
bool openWithDefaultApplication(const QString &path, const std::function<void()> &failed);

// A new folder for one drag's file in the temporary folder ("lustrava-drag-" and a UUID); empty
// when it cannot be made.
QString dragFolder(const QString &folder = QDir::tempPath());

// Removes the hand-off files (UUID-named PNG files of ours, not links) and the drag folders older than
// maxAgeSeconds from the folder; the number of files removed.
int removeOldHandOffFiles(const QString &folder = QDir::tempPath(), qint64 maxAgeSeconds = 24 * 60 * 60);

// A new hand-off path: the folder, then a fresh UUID in upper-case hexadecimal, then ".png".
QString handOffPath(const QString &folder = QDir::tempPath());

// Writes the picture as PNG with the encoder properties at a new hand-off path in the folder and
// opens it. The path written, empty when there is no picture (nothing is written or opened); when it
// could not be written, the text to tell the user, naming the file and why (nothing is opened).
Result<QString> handOff(const Bitmap &picture, const QVariantMap &properties, const FileOpener &open,
                        const QString &folder = QDir::tempPath());

// The message of the alert that tells a failed hand-off.
QString handOffFailureMessage();
// The alert that tells a hand-off no program could show: the message and the text naming the file.
QString noViewerMessage();
QString noViewerInformativeText(const QString &path);

} // namespace lustrava

#include "HandOff.h"

#include "ImageDestination.h"
#include "SaveResult.h"

#include "adapters/saveoptions/TypeIdentifiers.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUuid>

namespace lustrava {

bool openWithDefaultApplication(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString handOffPath(const QString &folder)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(folder).filePath(uuid + QStringLiteral(".png"));
}

QString handOff(const Bitmap &picture, const QVariantMap &properties, const FileOpener &open,
                const QString &folder, QString *error)
{
    if (picture.isNull())
        return {};
    // A temporary folder that went away reads as an empty path; the file must not land in the working
    // folder instead.
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no temporary folder.");
        return {};
    }
    const QString path = handOffPath(folder);
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithURL(path, typePNG);
    if (!destination)
        return {};
    destination->addImage(picture, properties);
    QString reason;
    if (!destination->finalize(&reason)) {
        if (error)
            *error = saveFailureInformativeText(path, reason);
        return {};
    }
    if (open)
        open(path);
    return path;
}

QString handOffFailureMessage()
{
    return QStringLiteral("The picture could not be handed to the viewer.");
}

} // namespace lustrava

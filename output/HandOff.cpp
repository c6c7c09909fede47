#include "HandOff.h"

#include "ImageDestination.h"

#include "platform/saveoptions/TypeIdentifiers.h"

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
                const QString &folder)
{
    const QString path = handOffPath(folder);
    if (picture.isNull())
        return {};
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithURL(path, typePNG);
    if (!destination)
        return {};
    destination->addImage(picture, properties);
    if (!destination->finalize())
        return {};
    if (open)
        open(path);
    return path;
}

} // namespace lustrava

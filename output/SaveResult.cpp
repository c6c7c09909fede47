#include "SaveResult.h"

#include "ImageDestination.h"

#include <QDir>

namespace lustrava {

bool writeComposite(const Bitmap &composite, const QString &path, const QString &type,
                    const QVariantMap &properties, QString *error)
{
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithURL(path, type);
    if (!destination) {
        if (error)
            *error = QStringLiteral("Pictures of the type %1 cannot be written.").arg(type);
        return false;
    }
    destination->addImage(composite, properties);
    return destination->finalize(error);
}

QString saveFailureMessage()
{
    return QStringLiteral("The picture could not be saved.");
}

QString saveFailureInformativeText(const QString &path, const QString &reason)
{
    return QStringLiteral("“%1” could not be written: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace lustrava

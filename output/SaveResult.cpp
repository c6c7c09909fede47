/*
 * Saves a composite to a file through ImageDestination and words the messages for a failed save.
 * Both writeComposite overloads take the same path and differ only in whether the picture is whole
 * or made row by row.
 */
#include "SaveResult.h"

#include "ImageDestination.h"

#include <QDir>

namespace lustrava {

Status writeComposite(const Bitmap &composite, const QString &path, const QString &type,
                      const QVariantMap &properties)
{
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithURL(path, type);
    if (!destination)
        return Failure { QStringLiteral("Pictures of the type %1 cannot be written.").arg(type) };
    destination->addImage(composite, properties);
    return destination->finalize();
}

Status writeComposite(const PictureRows &composite, const QString &path, const QString &type,
                      const QVariantMap &properties)
{
    const std::unique_ptr<ImageDestination> destination = ImageDestination::createWithURL(path, type);
    if (!destination)
        return Failure { QStringLiteral("Pictures of the type %1 cannot be written.").arg(type) };
    // The destination keeps only a pointer to the rows, which is enough because finalize runs
    // before this call returns.
    destination->addRows(composite, properties);
    return destination->finalize();
}

QString saveFailureMessage()
{
    return QStringLiteral("The picture could not be saved.");
}

QString saveFailureInformativeText(const QString &path, const QString &reason)
{
    // Both values go into one arg call, so a "%2" inside the file name is not taken for the place
    // of the reason.
    return QStringLiteral("“%1” could not be written: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace lustrava

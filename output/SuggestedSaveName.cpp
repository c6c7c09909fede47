/*
 * Joins a save name and a type's extension; an extension already in the name stays, so "a.png" can
 * become "a.png.tiff".
 */
#include "SuggestedSaveName.h"

#include "platform/saveoptions/TypeIdentifiers.h"

namespace lustrava {

QString suggestedSaveName(const QString &saveFilename, const QString &type)
{
    const QString extension = preferredFilenameExtension(type);
    if (extension.isEmpty())
        return QStringLiteral("%1.tiff").arg(saveFilename);
    return QStringLiteral("%1.%2").arg(saveFilename, extension);
}

} // namespace lustrava

/*
 * Keeps the last save's folder and type under two settings keys, each checked on its own, so one
 * bad value leaves the other usable.
 */
#include "LastSaveChoice.h"

#include "adapters/saveoptions/TypeIdentifiers.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace lustrava {

const QString LastSaveChoice::folderKey = QStringLiteral("lastSaveFolder");
const QString LastSaveChoice::typeKey = QStringLiteral("lastSaveFormat");

LastSaveChoice lastSaveChoice(const SettingsStore &store)
{
    LastSaveChoice choice;
    // A folder deleted since the last run fails isDir and leaves the field empty.
    if (const std::optional<QString> folder = store.stringValue(LastSaveChoice::folderKey);
        folder && !folder->isEmpty() && QFileInfo(*folder).isDir())
        choice.folder = *folder;
    if (const std::optional<QString> type = store.stringValue(LastSaveChoice::typeKey);
        type && findImageType(*type))
        choice.type = *type;
    return choice;
}

void rememberSaveChoice(SettingsStore &store, const QString &savedPath, const QString &type)
{
    // Saving /home/a/x.png stores /home/a.
    const QString folder = QFileInfo(savedPath).absolutePath();
    if (!folder.isEmpty())
        store.setString(LastSaveChoice::folderKey, folder);
    // An unknown type leaves the earlier stored one in place.
    if (findImageType(type))
        store.setString(LastSaveChoice::typeKey, type);
}

} // namespace lustrava

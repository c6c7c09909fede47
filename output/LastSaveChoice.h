#pragma once

#include <QString>
#include <QStringList>

namespace lustrava {

class SettingsStore;

// Where the last save went and in what format, kept between runs so that the save panel opens there.
// Reset leaves both alone: they are the user's places, not reflection settings.
struct LastSaveChoice
{
    QString folder; // empty when none was stored or it is no longer a folder
    QString type; // a writable type identifier; empty when none was stored or it is not one

    static const QString folderKey; // "lastSaveFolder"
    static const QString typeKey; // "lastSaveFormat"
    static QStringList keys() { return { folderKey, typeKey }; }
};

LastSaveChoice lastSaveChoice(const SettingsStore &store);
// Keeps the folder of the saved file and its type; the store writes them into its file a moment later.
void rememberSaveChoice(SettingsStore &store, const QString &savedPath, const QString &type);

} // namespace lustrava

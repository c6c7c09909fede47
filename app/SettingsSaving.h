#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace lustrava {

class SettingsStore;

// Writes the user's changes of the settings into their file and tells the user when that fails (a full
// disk, a folder that takes no files): once for each reason, not once for each step of a slider, and
// again only after a write has succeeded in between. The changes stay in memory meanwhile, and every
// later write tries them again.
class SettingsSaving : public QObject
{
public:
    using Alert = std::function<void(const QString &message, const QString &informative)>;

    SettingsSaving(SettingsStore &store, Alert alert, QObject *parent = nullptr);

    // A change to write soon: the changes of a slider's drag are written together.
    void changed();
    // Writes now.
    void flushNow();
    // Tells the user about a write that was made elsewhere.
    void report(const Status &written);

    static QString failureMessage();

private:
    SettingsStore &m_store;
    Alert m_alert;
    QTimer m_soon;
    QString m_told; // the reason last told, until a write succeeds
};

} // namespace lustrava

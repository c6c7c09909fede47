#pragma once

#include <QString>
#include <QStringList>

namespace lustrava {

class SettingsStore;

// File ▸ Open Recent: the last photos opened, newest first, kept in the settings store (written into
// its file by the caller).
class RecentFiles
{
public:
    static constexpr int limit = 10;
    static const QString key;

    explicit RecentFiles(SettingsStore &store) : m_store(store) { }

    QStringList paths() const;
    // Puts the path first, once.
    void add(const QString &path);
    void remove(const QString &path);

private:
    void store(const QStringList &paths);

    SettingsStore &m_store;
};

} // namespace lustrava

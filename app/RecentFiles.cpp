/*
 * Keeps the list as one JSON string in the settings store, with no copy in memory. Each change
 * reads the list through paths(), edits it and writes it back whole through store().
 */
#include "RecentFiles.h"

#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lustrava {

// A JSON list of strings, so that any character of a path survives.
const QString RecentFiles::key = QStringLiteral("recentFiles");

QStringList RecentFiles::paths() const
{
    const std::optional<QString> text = m_store.stringValue(key);
    if (!text)
        return {};
    QStringList paths;
    for (const auto &value : QJsonDocument::fromJson(text->toUtf8()).array()) {
        const QString path = value.toString();
        // Stored text is filtered as it is read: an element that is no string comes out empty and
        // is dropped, and of duplicates the first, the newest, stays.
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < limit)
            paths << path;
    }
    return paths;
}

void RecentFiles::add(const QString &path)
{
    QStringList list = paths();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > limit)
        list.removeLast();
    store(list);
}

void RecentFiles::remove(const QString &path)
{
    QStringList list = paths();
    if (list.removeAll(path))
        store(list);
}

void RecentFiles::store(const QStringList &paths)
{
    m_store.setString(
        key,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)));
}

} // namespace lustrava

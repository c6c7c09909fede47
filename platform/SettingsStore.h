#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lustrava {

// The user's settings store: keyed 32-bit float and boolean values that persist between runs, in an
// INI file under the user's config folder. Values that are unreadable or hold nonsense (text where a
// number belongs, NaN, infinities) read as absent, so callers fall back to their defaults.
class SettingsStore
{
public:
    // The store of the application, or one over the given file (tests, tools).
    explicit SettingsStore(const QString &filePath = defaultFilePath());

    static QString defaultFilePath();

    std::optional<float> floatValue(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    void setFloat(const QString &key, float value);
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void remove(const QString &key);
    void removeAll();

    // Writes pending changes; false with the reason when the file cannot be written.
    bool flush(QString *error = nullptr);
    // Drops the in-memory copy; the next access reads the file afresh.
    void reload();

    QString filePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace lustrava

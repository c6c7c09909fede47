#pragma once

#include "IniFormat.h"
#include "Result.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lustrava {

// The user's settings store: keyed 32-bit float, boolean and text values that persist between runs,
// in an INI file under the user's config folder (the format Qt's settings write). Values that are
// unreadable or hold nonsense (text where a number belongs, NaN, infinities, typed values) read as
// absent, so callers fall back to their defaults.
//
// Reading never writes: only flush() touches the file, run by the caller, by destroying a store with
// unwritten changes, or a moment after a change while an event loop runs (as the platform's store
// does, so that a crash loses little). A damaged file is kept beside itself as "<name>.damaged" (then
// ".damaged.1", ...) before it is replaced; anything but a regular file at the path is neither read nor
// replaced.
class SettingsStore
{
public:
    // The store of the application, or one over the given file (tests, tools).
    explicit SettingsStore(const QString &filePath = defaultFilePath());
    // Writes changes not flushed yet.
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    static QString defaultFilePath();

    std::optional<float> floatValue(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // A value as it stands in the file (escaped; typed values too), to carry it elsewhere unchanged.
    std::optional<QByteArray> writtenValue(const QString &key) const;

    void setFloat(const QString &key, float value);
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    // A value as IniFormat::parse gave it (one line's text); a line break in it makes it an empty text.
    void setWrittenValue(const QString &key, const QByteArray &value);
    // Removes the key and the keys below it ("key/...").
    void remove(const QString &key);
    void removeAll();

    // Writes the changes since the last flush into the file as it is now (keeping what another
    // process wrote meanwhile); nothing when there are none. Fails with the reason, keeping the
    // changes and the file as it was.
    Status flush();
    // Writes pending changes, then drops the in-memory copy; the next access reads the file afresh.
    void reload();

    // Whether the file was read whole: the reason when it was refused (not a regular file, not
    // readable), too large, or held lines that are not settings (those read as absent).
    const Status &readStatus() const { return m_readStatus; }
    // Whether none of the file was read (not a regular file, not readable, too large).
    bool refused() const { return m_refused; }

    QString filePath() const { return m_path; }

private:
    struct Change
    {
        enum class Kind { Set, Remove, Clear } kind;
        QString key;
        QByteArray value;
    };
    void load();
    static void apply(std::vector<IniFormat::Entry> &entries, const Change &c);
    void change(Change c);
    void scheduleFlush();
    const IniFormat::Entry *find(const QString &key) const;
    std::optional<QString> text(const QString &key) const;

    QString m_path;
    std::vector<IniFormat::Entry> m_entries;
    std::vector<Change> m_changes; // at most one a key: a later change drops what it overrides
    Status m_readStatus;
    bool m_refused = false;
    std::unique_ptr<QObject> m_flushContext; // ends a scheduled flush with the store
    bool m_flushScheduled = false;
};

} // namespace lustrava

/*
 * Keeps settings in memory and writes them to disk as a list of changes replayed over the file's
 * current contents, not as a dump of memory. Reads are answered from m_entries, which load fills.
 * Each setter goes through change, which updates m_entries at once, queues the change in m_changes
 * and arms a timer. flush then reads the file again, applies the queue, replaces the file and
 * takes the merged result as the new m_entries. A flush that fails leaves the queue in place for a
 * later one.
 */
#include "SettingsStore.h"

#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lustrava {

namespace {

using IniFormat::Entry;

// The slash check keeps neighbours apart: key "ui" covers "ui" and "ui/zoom", but not "uizoom".
bool isAtOrBelow(const QString &name, const QString &key)
{
    return name == key || (name.size() > key.size() && name.startsWith(key) && name[key.size()] == '/');
}

// Names are compared as Qt reads them, after their escapes: "alph%61" is "alpha". Of lines with the same
// name the last counts, as it does for Qt.
const Entry *findLast(const std::vector<Entry> &entries, const QString &key)
{
    const auto it = std::find_if(entries.rbegin(), entries.rend(),
                                 [&](const Entry &e) { return IniFormat::entryName(e) == key; });
    // The pointer leads into the vector, so it holds only until entries are added or erased.
    return it == entries.rend() ? nullptr : &*it;
}

// Leaves exactly one entry of that name, at the place of the last one. With a=1, b=2, a=3, setting
// a to 5 gives b=2, a=5. A new name goes to the end.
void set(std::vector<Entry> &entries, const QString &key, const QByteArray &value)
{
    const Entry *last = findLast(entries, key);
    if (!last) {
        Entry entry = IniFormat::entryFor(key);
        entry.value = value;
        entries.push_back(std::move(entry));
        return;
    }
    const auto kept = entries.begin() + (last - entries.data());
    // Written before the erase below, which shifts the later entries down and makes this iterator
    // invalid.
    kept->value = value;
    // The earlier lines of that name said nothing before and would say something once this one is gone.
    entries.erase(
        std::remove_if(entries.begin(), kept, [&](const Entry &e) { return IniFormat::entryName(e) == key; }),
        kept);
}

QString quoted(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(QDir::toNativeSeparators(path));
}

} // namespace

SettingsStore::SettingsStore(const QString &filePath) : m_path(filePath)
{
    load();
}

// Changes may still be waiting for the timer, or may have been made where no timer could be
// started, so they are written here.
SettingsStore::~SettingsStore()
{
    if (!m_changes.empty()) {
        const Status written = flush();
        (void)written; // nobody is left to tell
    }
}

QString SettingsStore::defaultFilePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("lustrava/lustrava.conf"));
}

// Starts from nothing, so whatever the outcome, no entry or status of an earlier load survives. A
// missing file counts as success with no settings, while a refused or oversized one leaves the
// store empty with a reason in m_readStatus.
void SettingsStore::load()
{
    m_entries.clear();
    m_changes.clear();
    m_readStatus = {};
    m_refused = false;
    const SettingsFile::Contents contents = SettingsFile::read(m_path, IniFormat::maxFileBytes);
    switch (contents.state) {
    case SettingsFile::Contents::State::Missing:
        return;
    case SettingsFile::Contents::State::Refused:
        m_refused = true;
        m_readStatus = Failure {
            QStringLiteral("The settings file %1 cannot be read: %2").arg(quoted(m_path), contents.reason)
        };
        return;
    case SettingsFile::Contents::State::TooLarge:
        m_refused = true;
        m_readStatus
            = Failure { QStringLiteral("The settings file %1 is too large to hold settings; it was not read.")
                            .arg(quoted(m_path)) };
        return;
    case SettingsFile::Contents::State::Read:
        break;
    }
    IniFormat::Document doc = IniFormat::parse(contents.bytes);
    m_entries = std::move(doc.entries);
    // Damage does not empty the store: the lines that could be read are already in m_entries, and
    // the status only reports the rest.
    if (doc.damaged())
        m_readStatus
            = Failure { QStringLiteral("The settings file %1 is damaged (%2); %3 of its lines cannot be "
                                       "read and are left out.")
                            .arg(quoted(m_path), doc.damage)
                            .arg(doc.damagedLines) };
}

const Entry *SettingsStore::find(const QString &key) const
{
    return findLast(m_entries, key);
}

std::optional<QString> SettingsStore::text(const QString &key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return std::nullopt;
    return IniFormat::decodeString(entry->value);
}

std::optional<float> SettingsStore::floatValue(const QString &key) const
{
    const std::optional<QString> v = text(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const double d = v->trimmed().toDouble(&ok);
    // Beyond this a number rounds to an infinite float. Up to it, it rounds to a finite one (at most
    // the largest float), so every value that setFloat writes reads back.
    constexpr double floatOverflow = 0x1.ffffffp127;
    if (!ok || !std::isfinite(d) || std::abs(d) >= floatOverflow)
        return std::nullopt;
    return float(d);
}

std::optional<bool> SettingsStore::boolValue(const QString &key) const
{
    const std::optional<QString> v = text(key);
    if (!v)
        return std::nullopt;
    // Spaces around the word and its case do not matter, so " TRUE " is true. Any other word, such
    // as "yes", gives no value rather than false.
    const QString text = v->trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<QString> SettingsStore::stringValue(const QString &key) const
{
    return text(key);
}

std::optional<QByteArray> SettingsStore::writtenValue(const QString &key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return std::nullopt;
    return entry->value;
}

void SettingsStore::setWrittenValue(const QString &key, const QByteArray &value)
{
    // An entry takes one line of the file, so a value with a line break would spill into another
    // line. Such a value is stored as empty, and the key is still set.
    const bool oneLine = !value.contains('\n') && !value.contains('\r');
    change({ Change::Kind::Set, key, oneLine ? value : QByteArray() });
}

bool SettingsStore::contains(const QString &key) const
{
    return find(key) != nullptr;
}

QStringList SettingsStore::keys() const
{
    QStringList names;
    for (const Entry &e : m_entries)
        names << IniFormat::entryName(e);
    names.removeDuplicates(); // "a" and "%61" are one key
    return names;
}

// Used both on the entries in memory and on those flush has just read, so a change means the same
// in both places.
void SettingsStore::apply(std::vector<Entry> &entries, const Change &c)
{
    switch (c.kind) {
    case Change::Kind::Set:
        set(entries, c.key, c.value);
        break;
    case Change::Kind::Remove:
        std::erase_if(entries, [&](const Entry &e) { return isAtOrBelow(IniFormat::entryName(e), c.key); });
        break;
    case Change::Kind::Clear:
        entries.clear();
        break;
    }
}

void SettingsStore::change(Change c)
{
    // Must come before the move into m_changes below, which empties c.
    apply(m_entries, c);
    // What the new change overrides need not be written first.
    switch (c.kind) {
    case Change::Kind::Set:
        std::erase_if(m_changes,
                      [&](const Change &o) { return o.kind == Change::Kind::Set && o.key == c.key; });
        break;
    case Change::Kind::Remove:
        // With Set ui/a, Remove ui/b and Set view pending, Remove ui leaves Set view, Remove ui. A
        // pending Clear stays, since it also covers keys outside this one.
        std::erase_if(m_changes, [&](const Change &o) {
            return o.kind != Change::Kind::Clear && isAtOrBelow(o.key, c.key);
        });
        break;
    case Change::Kind::Clear:
        m_changes.clear();
        break;
    }
    m_changes.push_back(std::move(c));
    scheduleFlush();
}

void SettingsStore::scheduleFlush()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // The timer needs the application's event loop. Without an application, or on another thread,
    // the change waits in m_changes for an explicit flush, a reload or the destructor. While a
    // timer is running, further changes join its flush and do not postpone it.
    if (m_flushScheduled || !app || QThread::currentThread() != app->thread())
        return;
    if (!m_flushContext)
        m_flushContext = std::make_unique<QObject>();
    m_flushScheduled = true;
    // The context object ties the callback to its own lifetime: once it is destroyed, the timer no
    // longer calls into this store.
    QTimer::singleShot(1000, m_flushContext.get(), [this] {
        m_flushScheduled = false;
        const Status written = flush();
        (void)written; // the changes stay pending, and the next flush says why
    });
}

void SettingsStore::setFloat(const QString &key, float value)
{
    // Written as text with enough digits to read back the same float.
    change({ Change::Kind::Set, key, QString::number(double(value), 'g', 9).toLatin1() });
}

void SettingsStore::setBool(const QString &key, bool value)
{
    change({ Change::Kind::Set, key, value ? QByteArray("true") : QByteArray("false") });
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    change({ Change::Kind::Set, key, IniFormat::encodeString(value) });
}

void SettingsStore::remove(const QString &key)
{
    change({ Change::Kind::Remove, key, {} });
}

void SettingsStore::removeAll()
{
    change({ Change::Kind::Clear, {}, {} });
}

Status SettingsStore::flush()
{
    // With nothing pending the disk is not touched, so success here says nothing about whether the
    // file is readable.
    if (m_changes.empty())
        return {};
    const QString target = SettingsFile::resolvedPath(m_path);
    // Read afresh instead of relying on m_entries: lines that something else wrote since the last
    // load survive unless a pending change touches them.
    const SettingsFile::Contents now = SettingsFile::read(target, IniFormat::maxFileBytes);
    std::vector<Entry> entries;
    bool damaged = false;
    switch (now.state) {
    case SettingsFile::Contents::State::Missing:
        break;
    case SettingsFile::Contents::State::Refused:
        // What cannot be read is not replaced: it may hold something nobody can get back.
        return Failure {
            QStringLiteral("The settings cannot be saved in %1: %2").arg(quoted(m_path), now.reason)
        };
    case SettingsFile::Contents::State::TooLarge:
        // Nothing was read, so entries stays empty and the new file will hold only the pending
        // changes; the old contents are kept by setting them aside below.
        damaged = true;
        break;
    case SettingsFile::Contents::State::Read: {
        IniFormat::Document doc = IniFormat::parse(now.bytes);
        entries = std::move(doc.entries);
        damaged = doc.damaged();
        break;
    }
    }
    for (const Change &c : m_changes)
        apply(entries, c);
    if (damaged) {
        // Has to succeed before the replacement, which drops the lines that could not be read.
        const Result<QString> aside = SettingsFile::setAside(target);
        if (!aside)
            return Failure { QStringLiteral(
                                 "The settings file %1 is damaged and cannot be kept aside, so it is "
                                 "left as it is and the settings are not saved: %2")
                                 .arg(quoted(m_path), aside.reason()) };
    }
    const Status written = SettingsFile::replace(target, IniFormat::serialize(entries));
    if (!written)
        return Failure {
            QStringLiteral("The settings cannot be saved in %1: %2").arg(quoted(m_path), written.reason())
        };
    // Reached only after the file was replaced, so memory now matches what was written, including
    // entries picked up from the file. Earlier returns leave m_entries and m_changes as they were.
    m_entries = std::move(entries);
    m_changes.clear();
    m_readStatus = {};
    m_refused = false;
    return {};
}

void SettingsStore::reload()
{
    // load clears m_changes, so pending changes are written first. A timer still running
    // afterwards finds the queue empty and does nothing.
    if (!m_changes.empty()) {
        const Status written = flush();
        (void)written; // the file then keeps what it had; the reload shows that
    }
    load();
}

} // namespace lustrava

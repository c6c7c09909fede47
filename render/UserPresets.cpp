/*
 * Maps presets to flat store keys and back. Reading gathers the keys by number and then parses
 * each group separately, so a group that fails becomes a line in the problems while the others
 * still load. Nothing is cached: reading and adding each scan the store's keys afresh.
 */
#include "UserPresets.h"

#include "PresetFile.h"

#include "platform/SettingsStore.h"

#include <map>

namespace lustrava {

namespace UserPresets {

namespace {

const QString nameKey = QStringLiteral("name");

// The key is filled in last, so a "%1" inside it is not taken for a marker.
QString keyOf(int number, const QString &key)
{
    return QStringLiteral("%1/%2/%3").arg(group).arg(number).arg(key);
}

// The preset numbers in use and the keys below each, as the store names them after the number.
std::map<int, QStringList> groups(const SettingsStore &store)
{
    std::map<int, QStringList> found;
    const QString prefix = group + QLatin1Char('/');
    for (const QString &key : store.keys()) {
        if (!key.startsWith(prefix))
            continue;
        const QString rest = key.mid(prefix.size());
        // "presets/3/name" leaves "3/name": slash 1, number 3, key "name". Without a slash,
        // left(-1) gives the whole text, so "presets/3" parses as 3 and only the slash test drops
        // it.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        bool ok = false;
        const int number = rest.left(slash).toInt(&ok);
        if (!ok || number < 1 || slash < 0)
            continue;
        found[number] << rest.mid(slash + 1);
    }
    return found;
}

Result<Preset> readOne(const SettingsStore &store, int number, const QStringList &keys)
{
    Preset preset;
    const std::optional<QString> name = store.stringValue(keyOf(number, nameKey));
    // A missing name is checked as an empty one; the dereference below relies on presetNameProblem
    // refusing that.
    const QString problem = presetNameProblem(name.value_or(QString()));
    if (!problem.isEmpty())
        return Failure { QStringLiteral("its name will not do: %1").arg(problem) };
    preset.name = name->trimmed();
    for (const QString &key : keys) {
        if (key == nameKey)
            continue;
        const QString full = keyOf(number, key);
        const ReflectionSetting *s = findReflectionSetting(key.toStdString());
        // Only known float settings are parsed, and one bad value fails the whole preset. Other
        // keys are kept as written, so add can store them again unchanged.
        if (s && s->type == SettingType::Float) {
            float value = 0;
            const QString why = PresetFile::valueProblem(*s, store.stringValue(full), &value);
            if (!why.isEmpty())
                return Failure { why };
            preset.values[std::string(s->key)] = value;
        } else {
            IniFormat::Entry entry = IniFormat::entryFor(key);
            entry.value = store.writtenValue(full).value_or(QByteArray());
            preset.kept.push_back(std::move(entry));
        }
    }
    return preset;
}

} // namespace

Listing read(const SettingsStore &store)
{
    Listing listing;
    for (const auto &[number, keys] : groups(store)) {
        Result<Preset> preset = readOne(store, number, keys);
        if (preset) {
            listing.presets.push_back({ number, std::move(preset).value() });
            continue;
        }
        const std::optional<QString> name = store.stringValue(keyOf(number, nameKey));
        // Both texts go into one arg call, so a "%2" in the user's name is not replaced by the
        // reason.
        listing.problems
            << QStringLiteral("The stored preset %1 cannot be read: %2. It is left out and kept "
                              "in the settings file as it is.")
                   .arg(name ? QStringLiteral("\u201C%1\u201D").arg(name->left(maxPresetNameLength))
                             : QStringLiteral("number %1").arg(number),
                        preset.reason());
    }
    return listing;
}

int add(SettingsStore &store, const Preset &preset)
{
    const std::map<int, QStringList> used = groups(store);
    // The map is sorted, so its last key is the highest: with 1 and 4 in use the new number is 5.
    // Once the highest preset is removed, its number can be given out again.
    const int number = used.empty() ? 1 : used.rbegin()->first + 1;
    store.setString(keyOf(number, nameKey), preset.name.trimmed());
    for (const auto &[key, value] : preset.values)
        store.setFloat(keyOf(number, QString::fromStdString(key)), value);
    for (const IniFormat::Entry &entry : preset.kept)
        store.setWrittenValue(keyOf(number, IniFormat::entryName(entry)), entry.value);
    return number;
}

void rename(SettingsStore &store, int number, const QString &name)
{
    // The name is not checked here; one that presetNameProblem refuses makes the next read leave
    // the preset out.
    store.setString(keyOf(number, nameKey), name.trimmed());
}

void remove(SettingsStore &store, int number)
{
    store.remove(QStringLiteral("%1/%2").arg(group).arg(number));
}

bool isPresetKey(const QString &key)
{
    // The slash keeps a key such as "presetsOld/1" from matching.
    return key.startsWith(group + QLatin1Char('/'));
}

} // namespace UserPresets

} // namespace lustrava

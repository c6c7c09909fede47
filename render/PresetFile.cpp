/*
 * Reads and writes presets as INI text. read loads the bytes under a size limit and hands them to
 * parse, which either fills a whole Preset or gives a reason; write turns a preset into text with
 * serialize and replaces the file. Entries that parse does not interpret travel along in the
 * preset's kept list, so that reading and writing again preserves them. Reasons from parse are
 * fragments that start with "it" or "its" and have no full stop, because read sets them inside a
 * longer sentence; a new reason must fit that frame.
 */
#include "PresetFile.h"

#include "platform/LocalPath.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>

#include <cmath>
#include <set>

namespace lustrava {

namespace PresetFile {

namespace {

const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");
const QString nameKey = QStringLiteral("name");

QString labelOf(const ReflectionSetting &setting)
{
    return QString::fromUtf8(setting.label.data(), qsizetype(setting.label.size()));
}

// Written text quoted for a message: one line, short.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.isPrint() ? c : QChar(u'\uFFFD');
    // The limit counts the ellipsis: a text of 50 characters becomes its first 39 and the mark, 40
    // in all.
    if (out.size() > 40)
        out = out.left(39) + QChar(u'\u2026');
    return out;
}

QString quotedName(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(LocalPath::shownFileName(path));
}

} // namespace

// Writes to value only on success, when it returns an empty string. Absent text leaves ok false
// and is reported like a malformed number, with the word "value" in place of the quoted text. Both
// ends of the range are accepted.
QString valueProblem(const ReflectionSetting &setting, const std::optional<QString> &text, float *value)
{
    bool ok = false;
    const double number = text ? text->trimmed().toDouble(&ok) : 0;
    if (ok && std::isfinite(number) && number >= setting.minimum && number <= setting.maximum) {
        *value = float(number);
        return {};
    }
    return QStringLiteral("its %1 %2 is not a number from %3 to %4")
        .arg(labelOf(setting),
             text ? QStringLiteral("\u201C%1\u201D").arg(shown(*text)) : QStringLiteral("value"))
        .arg(double(setting.minimum))
        .arg(double(setting.maximum));
}

Result<Preset> parse(QByteArrayView text)
{
    const IniFormat::Document doc = IniFormat::parse(text);
    if (doc.damaged())
        return Failure { QStringLiteral("it is damaged (%1)").arg(doc.damage) };
    std::optional<QString> format, versionText, name;
    Preset preset;
    std::set<QString> seen;
    for (const IniFormat::Entry &entry : doc.entries) {
        const QString key = IniFormat::entryName(entry);
        // This covers uninterpreted keys as well, so an entry that is merely kept cannot occur
        // twice either.
        if (!seen.insert(key).second)
            return Failure { QStringLiteral("it names \u201C%1\u201D twice").arg(shown(key)) };
        const std::optional<QString> value = IniFormat::decodeString(entry.value);
        if (key == formatKey) {
            // A value that cannot be decoded counts as empty text here and for the version; both
            // are then refused by the checks after the loop.
            format = value.value_or(QString());
        } else if (key == versionKey) {
            versionText = value.value_or(QString());
        } else if (key == nameKey) {
            name = value.value_or(QString());
        } else if (const ReflectionSetting *s = findReflectionSetting(key.toStdString());
                   s && s->type == SettingType::Float) {
            float number = 0;
            const QString problem = valueProblem(*s, value, &number);
            if (!problem.isEmpty())
                return Failure { problem };
            preset.values[std::string(s->key)] = number;
        } else {
            // The entry is stored undecoded so that it can be written back as it came. Known
            // settings whose type is not Float land here too.
            preset.kept.push_back(entry);
        }
    }
    // The header keys are judged after the loop because they may stand anywhere among the entries.
    // A duplicate key or a bad setting value is therefore reported ahead of a wrong format. An
    // absent format is an empty optional, which compares unequal and is refused.
    if (format != QLatin1String(extension))
        return Failure { QStringLiteral("it is not a Lustrava preset") };
    bool ok = false;
    const int fileVersion = versionText ? versionText->trimmed().toInt(&ok) : 0;
    if (!ok || fileVersion < 1)
        return Failure { QStringLiteral("its version is missing or cannot be read") };
    if (fileVersion > version)
        return Failure { QStringLiteral("it was made by a newer Lustrava (preset version %1; this one reads "
                                        "version %2)")
                             .arg(fileVersion)
                             .arg(version) };
    const QString problem = presetNameProblem(name.value_or(QString()));
    if (!problem.isEmpty())
        return Failure { QStringLiteral("its name will not do: %1").arg(problem) };
    // A missing name was checked above as an empty string, so this dereference depends on
    // presetNameProblem refusing empty names.
    preset.name = name->trimmed();
    return preset;
}

QByteArray serialize(const Preset &preset)
{
    std::vector<IniFormat::Entry> entries;
    auto add = [&entries](const QString &key, const QByteArray &value) {
        IniFormat::Entry entry = IniFormat::entryFor(key);
        entry.value = value;
        entries.push_back(std::move(entry));
    };
    add(formatKey, QByteArray(extension));
    add(versionKey, QByteArray::number(version));
    add(nameKey, IniFormat::encodeString(preset.name));
    // Going through the settings list fixes the order of the lines, and a value whose key is not
    // in the list is not written. Nine significant digits are enough for a float to survive the
    // trip: 0.1f is written as 0.100000001 and reads back as the same float.
    for (const ReflectionSetting &s : reflectionSettings) {
        const auto it = preset.values.find(std::string(s.key));
        if (it != preset.values.end())
            add(QString::fromLatin1(s.key.data(), qsizetype(s.key.size())),
                QByteArray::number(double(it->second), 'g', 9));
    }
    // Kept entries come last because they may belong to sections, and in INI text a top-level key
    // written below a section header would be taken for part of that section.
    entries.insert(entries.end(), preset.kept.begin(), preset.kept.end());
    return IniFormat::serialize(entries);
}

Result<Preset> read(const QString &path)
{
    const SettingsFile::Contents contents = SettingsFile::read(path, maxFileBytes);
    QString why;
    switch (contents.state) {
    case SettingsFile::Contents::State::Missing:
        why = QStringLiteral("it is not there");
        break;
    case SettingsFile::Contents::State::Refused:
        why = contents.reason; // a sentence of its own: "It is not a regular file."
        // Dropping the full stop and lowering the first letter turns the sentence into a fragment,
        // "it is not a regular file", that fits after the colon in the final message.
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        break;
    case SettingsFile::Contents::State::TooLarge:
        why = QStringLiteral("it is too large to be a preset (more than %1 KB)").arg(maxFileBytes / 1024);
        break;
    case SettingsFile::Contents::State::Read: {
        // Success returns from within the switch, so whatever gets past it is a failure with why
        // filled in.
        Result<Preset> parsed = parse(contents.bytes);
        if (parsed)
            return parsed;
        why = parsed.reason();
        break;
    }
    }
    return Failure { QStringLiteral("The preset file %1 cannot be read: %2.").arg(quotedName(path), why) };
}

Status write(const QString &path, const Preset &preset)
{
    const Status written = SettingsFile::replace(path, serialize(preset));
    if (!written)
        return Failure { QStringLiteral("The preset file %1 could not be written: %2")
                             .arg(quotedName(path), written.reason()) };
    return {};
}

} // namespace PresetFile

} // namespace lustrava

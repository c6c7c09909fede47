/*
 * Reads settings out of the store and words a message for those present but unreadable. Numeric
 * checks go through storedSettingValue, so a number is reported exactly when its readers would get
 * none.
 */
#include "StoredSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace lustrava {

namespace {

QString keyOf(const ReflectionSetting &setting)
{
    return QString::fromLatin1(setting.key.data(), qsizetype(setting.key.size()));
}

bool readable(const SettingsStore &store, const ReflectionSetting &setting)
{
    if (setting.type == SettingType::Bool)
        return store.boolValue(keyOf(setting)).has_value();
    return storedSettingValue(store, setting).has_value();
}

// The stored text as the message quotes it: on one line, and short enough for an alert.
QString quotedText(const SettingsStore &store, const ReflectionSetting &setting)
{
    const std::optional<QString> text = store.stringValue(keyOf(setting));
    if (!text)
        return QString(); // a typed value, which has no text to quote
    constexpr qsizetype longest = 40;
    QString shown;
    for (const QChar c : *text)
        shown += c.isPrint() ? c : QChar(u'\uFFFD');
    // 41 characters become 39 and an ellipsis; 40 stay whole.
    if (shown.size() > longest)
        shown = shown.left(longest - 1) + QChar(u'\u2026');
    // The leading space belongs to the quote, so a message without one has no double space.
    return QStringLiteral(" \u201C%1\u201D").arg(shown);
}

} // namespace

std::optional<float> storedSettingValue(const SettingsStore &store, const ReflectionSetting &setting)
{
    const std::optional<float> value = store.floatValue(keyOf(setting));
    // Must precede the clamp, which would pass NaN through and turn infinity into the maximum.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::clamp(*value, setting.minimum, setting.maximum);
}

QStringList unreadableSettings(const SettingsStore &store)
{
    QStringList lines;
    for (const ReflectionSetting &setting : reflectionSettings) {
        // An absent key is no error, nor is an out-of-range number: alpha 300 reads as 255.
        if (!store.contains(keyOf(setting)) || readable(store, setting))
            continue;
        const QString label = QString::fromUtf8(setting.label.data(), qsizetype(setting.label.size()));
        // Both arguments go in at once, so a "%1" inside the stored text is not substituted.
        lines << QStringLiteral("The stored %1%2 could not be read; the default is used.")
                     .arg(label, quotedText(store, setting));
    }
    return lines;
}

} // namespace lustrava

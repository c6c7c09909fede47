#include "SettingValues.h"

#include "platform/SettingsStore.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lustrava {

QString settingKey(const ReflectionSetting &setting)
{
    return QString::fromLatin1(setting.key.data(), qsizetype(setting.key.size()));
}

float shownFloat(const SettingsStore &store, const ReflectionSetting &setting)
{
    return storedSettingValue(store, setting).value_or(setting.defaultValue);
}

Status registerReflectionSettings(SettingsStore &store)
{
    for (const ReflectionSetting &setting : reflectionSettings) {
        const QString key = settingKey(setting);
        if (setting.type == SettingType::Float && setting.registered && !storedSettingValue(store, setting))
            store.setFloat(key, setting.defaultValue);
        // A switch is stored only once it is used: one that cannot be read goes, and reads as off.
        if (setting.type == SettingType::Bool && store.contains(key) && !store.boolValue(key))
            store.remove(key);
    }
    // A file that cannot be written keeps the defaults in memory; the next flush tries again.
    return store.flush();
}

QString formattedSettingValue(float value)
{
    // The float's shortest decimal form, so that a slider's 160.2 does not show as 160.199997.
    return QString::asprintf("%f", QString::number(value, 'g', 7).toDouble());
}

std::optional<double> typedSettingValue(const QString &text, const QLocale &locale)
{
    QString number = text.trimmed();
    if (const QString separator = locale.decimalPoint(); separator != QLatin1String("."))
        number.replace(separator, QLatin1String("."));
    if (const QString minus = locale.negativeSign(); minus != QLatin1String("-"))
        number.replace(minus, QLatin1String("-"));
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$)"));
    if (!decimal.match(number).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int sliderPosition(float value)
{
    return int(std::lround(double(value) * sliderStepsPerUnit));
}

int sliderPosition(const ReflectionSetting &setting, float value)
{
    return sliderPosition(std::clamp(value, setting.minimum, setting.maximum));
}

float sliderSettingValue(int position)
{
    return float(position) / float(sliderStepsPerUnit);
}

} // namespace lustrava

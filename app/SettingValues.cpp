#include "SettingValues.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace lustrava {

QString settingKey(const ReflectionSetting &setting)
{
    return QString::fromLatin1(setting.key.data(), qsizetype(setting.key.size()));
}

std::optional<float> storedSettingValue(const SettingsStore &store, const ReflectionSetting &setting)
{
    const std::optional<float> value = store.floatValue(settingKey(setting));
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

float shownFloat(const SettingsStore &store, const ReflectionSetting &setting)
{
    return storedSettingValue(store, setting).value_or(setting.defaultValue);
}

Status registerReflectionSettings(SettingsStore &store)
{
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type == SettingType::Float && setting.registered && !storedSettingValue(store, setting))
            store.setFloat(settingKey(setting), setting.defaultValue);
    }
    // A file that cannot be written keeps the defaults in memory; the next flush tries again.
    return store.flush();
}

QString formattedSettingValue(float value)
{
    // The float's shortest decimal form, so that a slider's 160.2 does not show as 160.199997.
    return QString::asprintf("%f", QString::number(value, 'g', 7).toDouble());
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

#pragma once

#include "platform/Result.h"
#include "render/ReflectionSettings.h"

#include <QString>

#include <optional>

namespace lustrava {

class SettingsStore;

QString settingKey(const ReflectionSetting &setting);

// The stored value of a numeric setting: none when the key is absent or unreadable (nonsense, NaN,
// infinities). A finite value outside the control's range is used as stored.
std::optional<float> storedSettingValue(const SettingsStore &store, const ReflectionSetting &setting);
// What a numeric setting's text field shows: its stored value, else its default. Its slider shows
// that value clamped to its range.
float shownFloat(const SettingsStore &store, const ReflectionSetting &setting);

// Writes the default of every registered numeric setting the store holds no readable value for, then
// flushes; how the flush went. A value already stored is never rewritten.
Status registerReflectionSettings(SettingsStore &store);

// A setting's value as its text field shows it: "%f", six decimals.
QString formattedSettingValue(float value);

// Sliders move in tenths of the setting's unit.
constexpr int sliderStepsPerUnit = 10;
// The slider position of a value, clamped to the setting's range.
int sliderPosition(float value);
int sliderPosition(const ReflectionSetting &setting, float value);
float sliderSettingValue(int position);

} // namespace lustrava

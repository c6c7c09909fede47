#pragma once

#include "render/ReflectionSettings.h"

#include <QString>

#include <optional>

namespace lustrava {

class SettingsStore;

QString settingKey(const ReflectionSetting &setting);

// The stored value of a numeric setting when it is one the controls can show: none when the key is
// absent, holds nonsense or lies outside the setting's range.
std::optional<float> usableStoredFloat(const SettingsStore &store, const ReflectionSetting &setting);
// What a numeric setting's controls show: its usable stored value, else its default.
float shownFloat(const SettingsStore &store, const ReflectionSetting &setting);

// Writes the default of every registered numeric setting that has no usable value, then flushes.
void registerReflectionSettings(SettingsStore &store);

// A setting's value as its text field shows it: "%f", six decimals.
QString formattedSettingValue(float value);

// Sliders move in tenths of the setting's unit.
constexpr int sliderStepsPerUnit = 10;
int sliderPosition(float value);
float sliderSettingValue(int position);

} // namespace lustrava

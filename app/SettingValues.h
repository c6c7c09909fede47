#pragma once

#include "platform/Result.h"
#include "render/ReflectionSettings.h"
#include "render/StoredSettings.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace lustrava {

class SettingsStore;

QString settingKey(const ReflectionSetting &setting);

// What a numeric setting's slider and text field show: its stored value clamped to its range
// (storedSettingValue), else its default.
float shownFloat(const SettingsStore &store, const ReflectionSetting &setting);

// Writes the default of every registered numeric setting the store holds no readable value for, and
// removes a switch that cannot be read (absent, it is off), then flushes; how the flush went. A readable
// value is never rewritten, in its control's range or not. What was replaced is named by
// unreadableSettings(), asked before.
Status registerReflectionSettings(SettingsStore &store);

// A setting's value as its text field shows it: "%f", six decimals.
QString formattedSettingValue(float value);
// The number a text field holds: decimals written with a point (as the field shows them) or with the
// locale's decimal separator, an optional sign, blanks around. None for anything else: letters, an
// exponent, group separators, a second separator, a lone sign, nothing.
std::optional<double> typedSettingValue(const QString &text, const QLocale &locale);

// Sliders move in tenths of the setting's unit.
constexpr int sliderStepsPerUnit = 10;
// The slider position of a value, clamped to the setting's range.
int sliderPosition(float value);
int sliderPosition(const ReflectionSetting &setting, float value);
float sliderSettingValue(int position);

} // namespace lustrava

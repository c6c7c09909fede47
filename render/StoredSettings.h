#pragma once

#include "ReflectionSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lustrava {

class SettingsStore;

// A numeric setting's stored value as every reader uses it (the controls, the preview, lustrava-render
// --settings): clamped to its control's range, so that what the slider shows is what is rendered. None
// when the key is absent or its value is no finite number. The store is only read.
std::optional<float> storedSettingValue(const SettingsStore &store, const ReflectionSetting &setting);

// One line for each setting the store holds a value for that cannot be read (nonsense, NaN, infinities,
// a switch that is neither true nor false), in the table's order, for the user:
// "The stored Opacity “abc” could not be read; the default is used." Empty when every value reads.
QStringList unreadableSettings(const SettingsStore &store);

} // namespace lustrava

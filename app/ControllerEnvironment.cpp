/*
 * Answers each query from the controller at the moment of the call. Nothing is cached, so a
 * changed setting shows in the next answer. The controller is held by reference and must outlive
 * this object.
 */
#include "ControllerEnvironment.h"

#include "VorlaneDesktopController.h"

#include "platform/SettingsStore.h"
#include "render/StoredSettings.h"

#include <cmath>

namespace lustrava {

std::optional<float> ControllerEnvironment::storedFloat(std::string_view key) const
{
    const SettingsStore &store = m_controller.settings();
    // The table's settings as their controls show them: clamped to their ranges.
    if (const ReflectionSetting *setting = findReflectionSetting(key))
        return storedSettingValue(store, *setting);
    // Unreadable values count as missing.
    const std::optional<float> value
        = store.floatValue(QString::fromLatin1(key.data(), qsizetype(key.size())));
    // NaN and infinity are floats too, so an engaged optional alone does not prove a usable
    // number.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<bool> ControllerEnvironment::storedBool(std::string_view key) const
{
    // The size is passed along because a string_view need not end in a null character.
    return m_controller.settings().boolValue(QString::fromLatin1(key.data(), qsizetype(key.size())));
}

Color ControllerEnvironment::backgroundColor() const
{
    return m_controller.model.resultViewBackgroundColor;
}

std::optional<double> ControllerEnvironment::tiltSliderValue() const
{
    return m_controller.reflectionControls().tiltSliderValue();
}

} // namespace lustrava

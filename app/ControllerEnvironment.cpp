/*
 * Answers the compositor by reading the controller's settings, model and controls afresh on each
 * call. Nothing is cached, so the controller must outlive this object.
 */
#include "ControllerEnvironment.h"

#include "VorlaneDesktopController.h"

#include "platform/SettingsStore.h"

#include <cmath>

namespace lustrava {

std::optional<float> ControllerEnvironment::storedFloat(std::string_view key) const
{
    const SettingsStore &store = m_controller.settings();
    // The size is passed along because a string_view need not end in a null character.
    const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
    // Unreadable values count as missing; finite ones are used as stored, in the controls' range or not.
    const std::optional<float> value = store.floatValue(name);
    // NaN and infinity would spread through later arithmetic, so they count as missing.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<bool> ControllerEnvironment::storedBool(std::string_view key) const
{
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

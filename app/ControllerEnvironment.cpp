#include "ControllerEnvironment.h"

#include "SettingValues.h"
#include "VorlaneDesktopController.h"

#include "platform/SettingsStore.h"

namespace lustrava {

std::optional<float> ControllerEnvironment::storedFloat(std::string_view key) const
{
    const SettingsStore &store = m_controller.settings();
    const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
    if (const ReflectionSetting *setting = findReflectionSetting(key)) {
        if (const std::optional<float> value = usableStoredFloat(store, *setting))
            return value;
        if (store.contains(name))
            return setting->defaultValue;
        return std::nullopt;
    }
    return store.floatValue(name);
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

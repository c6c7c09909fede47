/*
 * Copies stored reflection settings, background colour and tilt from a live environment into one
 * held by value.
 */
#include "OffTheWindow.h"

#include "render/ReflectionSettings.h"

namespace lustrava {

FixedEnvironment frozenEnvironment(const ReflectionEnvironment &environment)
{
    FixedEnvironment frozen;
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type == SettingType::Bool) {
            if (const std::optional<bool> value = environment.storedBool(setting.key))
                frozen.setBool(setting.key, *value);
        } else if (const std::optional<float> value = environment.storedFloat(setting.key)) {
            frozen.setFloat(setting.key, *value);
        } else {
            // A float setting with nothing stored has its key removed, not set to a number.
            frozen.removeKey(setting.key);
        }
    }
    // Colour and tilt have accessors of their own, outside the settings table.
    frozen.setBackgroundColor(environment.backgroundColor());
    frozen.setTiltSlider(environment.tiltSliderValue());
    return frozen;
}

} // namespace lustrava

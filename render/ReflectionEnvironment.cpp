/*
 * Keeps float and bool settings in separate maps, where an absent key stays distinct from a stored
 * 0 or false.
 */
#include "ReflectionEnvironment.h"

#include "ReflectionSettings.h"

namespace lustrava {

FixedEnvironment FixedEnvironment::defaults()
{
    FixedEnvironment env;
    for (const ReflectionSetting &s : reflectionSettings)
        if (s.type == SettingType::Float && s.registered)
            env.setFloat(s.key, s.defaultValue);
    // The tilt is now held twice, as a stored float and as the slider value; changing one later
    // leaves the other alone.
    env.setTiltSlider(double(findReflectionSetting("imagePerspective")->defaultValue));
    return env;
}

std::optional<float> FixedEnvironment::storedFloat(std::string_view key) const
{
    const auto it = m_floats.find(key);
    if (it == m_floats.end())
        return std::nullopt;
    return it->second;
}

std::optional<bool> FixedEnvironment::storedBool(std::string_view key) const
{
    const auto it = m_bools.find(key);
    if (it == m_bools.end())
        return std::nullopt;
    return it->second;
}

void FixedEnvironment::removeKey(std::string_view key)
{
    // Erasing through the iterator lets the string_view search do without a temporary std::string.
    if (auto it = m_floats.find(key); it != m_floats.end())
        m_floats.erase(it);
    if (auto it = m_bools.find(key); it != m_bools.end())
        m_bools.erase(it);
}

} // namespace lustrava

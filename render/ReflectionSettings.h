#pragma once

#include <array>
#include <string_view>

namespace lustrava {

enum class SettingType { Float, Bool };

// One reflection setting: everything the store, reset, the window's controls and the renderer's
// options need to know about it. Nothing else repeats a key or a default.
struct ReflectionSetting
{
    std::string_view key;
    SettingType type;
    float defaultValue;
    float minimum; // the control's range
    float maximum;
    std::string_view label; // shown beside the slider
    std::string_view cliFlag; // lustrava-render's option
    bool registered; // written into the store at launch when missing
};

inline constexpr std::array<ReflectionSetting, 8> reflectionSettings { {
    { "perspectiveWidth", SettingType::Float, 0, 0, 100, "Spread", "--perspective-width", true },
    { "perspectiveHeight", SettingType::Float, 100, 0, 200, "Height", "--perspective-height", true },
    { "offset", SettingType::Float, 0, 0, 100, "Gap", "--offset", true },
    { "start", SettingType::Float, 0, 0, 100, "Fade start", "--start", true },
    { "gradient", SettingType::Float, 7, 0, 50, "Fade", "--gradient", true },
    { "alpha", SettingType::Float, 200, 0, 255, "Opacity", "--alpha", true },
    { "imagePerspective", SettingType::Float, 50, 0, 100, "Tilt", "--image-perspective", true },
    { "applyBackgroundColor", SettingType::Bool, 0, 0, 1, "Background colour", "--background", false },
} };

// The setting of that key, or null.
constexpr const ReflectionSetting *findReflectionSetting(std::string_view key)
{
    for (const ReflectionSetting &setting : reflectionSettings)
        if (setting.key == key)
            return &setting;
    return nullptr;
}

// The table's default of a key that the table holds.
constexpr float settingDefault(std::string_view key)
{
    return findReflectionSetting(key)->defaultValue;
}

// The strip opacity the compositor uses when the store holds no "alpha".
inline constexpr float absentAlpha = 200;

} // namespace lustrava

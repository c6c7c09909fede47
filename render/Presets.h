#pragma once

#include "ReflectionSettings.h"

#include "platform/IniFormat.h"

#include <QString>

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lustrava {

class FixedEnvironment;

// One value of a preset, named by its setting's key.
struct PresetValue
{
    std::string_view key;
    float value;
};

// A designed look: the values it gives, the settings it does not name keep their defaults.
struct BuiltInPreset
{
    std::string_view name;
    std::span<const PresetValue> values;
};

namespace presetLooks {
inline constexpr PresetValue glossyFloor[]
    = { { "perspectiveHeight", 70 }, { "gradient", 14 }, { "alpha", 150 }, { "offset", 1 } };
inline constexpr PresetValue subtle[] = { { "perspectiveHeight", 35 }, { "gradient", 10 }, { "alpha", 110 } };
inline constexpr PresetValue deepMirror[]
    = { { "perspectiveHeight", 100 }, { "gradient", 2 }, { "alpha", 235 }, { "start", 15 } };
inline constexpr PresetValue tiltedShowcase[] = {
    { "imagePerspective", 43 }, { "perspectiveWidth", 25 }, { "perspectiveHeight", 60 }, { "gradient", 9 }
};
inline constexpr PresetValue floating[]
    = { { "offset", 12 }, { "perspectiveHeight", 55 }, { "alpha", 160 }, { "gradient", 8 } };
} // namespace presetLooks

// The presets every copy of Lustrava has, in the order the window and --list-presets show them.
inline constexpr std::array<BuiltInPreset, 6> builtInPresets { {
    { "Standard", {} },
    { "Glossy floor", presetLooks::glossyFloor },
    { "Subtle", presetLooks::subtle },
    { "Deep mirror", presetLooks::deepMirror },
    { "Tilted showcase", presetLooks::tiltedShowcase },
    { "Floating", presetLooks::floating },
} };

// A preset names only numeric settings, within their ranges, each once (the tests check every look).
constexpr bool presetValuesSound(std::span<const PresetValue> values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const ReflectionSetting *s = findReflectionSetting(values[i].key);
        if (!s || s->type != SettingType::Float || values[i].value < s->minimum
            || values[i].value > s->maximum)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (values[j].key == values[i].key)
                return false;
    }
    return true;
}

// A preset as the window, the settings file and preset files hold it.
struct Preset
{
    QString name;
    std::map<std::string, float> values; // by the settings' keys; numeric settings only
    // What a preset file held beyond these (a later version's keys, a note), kept as written.
    std::vector<IniFormat::Entry> kept;
    bool builtIn = false;
};

Preset builtInPreset(const BuiltInPreset &look);
std::vector<Preset> builtInPresetList();

// Every numeric setting's value when the preset is applied: its own, else the table's default.
std::map<std::string, float> appliedValues(const Preset &preset);

// The defaults with the preset applied, the tilt slider at the preset's tilt.
FixedEnvironment presetEnvironment(const Preset &preset);

// Names are told apart without regard to case or surrounding blanks.
bool samePresetName(const QString &a, const QString &b);

// Why a name cannot name a preset ("A preset needs a name."), or empty when it can: not empty, at
// most maxPresetNameLength characters, no line breaks or other control characters.
QString presetNameProblem(const QString &name);
constexpr qsizetype maxPresetNameLength = 80;

} // namespace lustrava

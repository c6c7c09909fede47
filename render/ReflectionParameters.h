#pragma once

#include "ReflectionEnvironment.h"
#include "ReflectionSettings.h"

#include "platform/Color.h"

#include <optional>

namespace lustrava {

// Everything the compositor needs, as plain values under the settings table's names. Built once per
// rebuild by reflectionParameters() (the application, through its store and tilt slider) or directly
// (the renderer's options, the tests); nothing below reflectedImage reads anything else.
struct ReflectionParameters
{
    float perspectiveWidth = settingDefault("perspectiveWidth"); // spread per side, % of the width
    float perspectiveHeight = settingDefault("perspectiveHeight"); // strip height, % of the height
    float offset = settingDefault("offset"); // gap, % of the strip's height
    float start = settingDefault("start"); // fade start, %
    float gradient = settingDefault("gradient"); // ten times the fade exponent
    float alpha = settingDefault("alpha"); // strip opacity, 0 to 255
    double imagePerspective = settingDefault("imagePerspective"); // the tilt: period 100, none at 50
    std::optional<Color> background; // the canvas's fill, when applyBackgroundColor is on

    bool operator==(const ReflectionParameters &) const = default;
};

// What the environment holds now: numeric keys absent read as 0, an absent alpha as 200, the tilt from
// the slider (0 without one), the background colour only when applyBackgroundColor is stored true.
ReflectionParameters reflectionParameters(const ReflectionEnvironment &environment);

} // namespace lustrava

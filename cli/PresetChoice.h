#pragma once

#include "CliOptions.h"

#include "render/Presets.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lustrava {

// The preset the options name, looked up: --preset among the built-in presets, then among the user's
// own in the settings file at settingsPath (only read); --preset-file read from its file.
struct PresetChoice
{
    std::optional<Preset> preset; // none when the options name none, or on an error
    QString usageError; // --preset names no preset
    QString failure; // --preset-file cannot be read
    QStringList warnings; // the user's presets that could not be read
};
PresetChoice choosePreset(const CliOptions &options, const QString &settingsPath);

// --list-presets: every preset's name, the built-in ones first, then the user's own.
struct PresetNames
{
    QStringList names;
    QStringList warnings;
};
PresetNames presetNames(const QString &settingsPath);

} // namespace lustrava

/*
 * Finds the preset the options ask for, or lists the names that can be asked for. A preset file
 * settles the matter alone; a name is looked up among the built-in presets first and then among
 * the user's. Errors come back as text in the result, with the preset left empty, and nothing is
 * printed here.
 */
#include "PresetChoice.h"

#include "platform/SettingsStore.h"
#include "render/PresetFile.h"
#include "render/UserPresets.h"

namespace lustrava {

namespace {

// The user's presets as the application stores them; none when the file cannot be read.
UserPresets::Listing userPresets(const QString &settingsPath)
{
    const SettingsStore store(settingsPath);
    if (store.refused())
        return { {}, { store.readStatus().reason() } };
    return UserPresets::read(store);
}

} // namespace

PresetChoice choosePreset(const CliOptions &options, const QString &settingsPath)
{
    PresetChoice choice;
    if (options.presetFile) {
        Result<Preset> read = PresetFile::read(*options.presetFile);
        if (read)
            choice.preset = std::move(read).value();
        else
            choice.failure = read.reason();
        return choice;
    }
    if (!options.presetName)
        return choice;
    const QString &name = *options.presetName;
    // A match here returns before the settings file is opened, so its problems give no warning,
    // and a user's preset of the same name is not reached.
    for (const Preset &p : builtInPresetList())
        if (samePresetName(p.name, name)) {
            choice.preset = p;
            return choice;
        }
    UserPresets::Listing user = userPresets(settingsPath);
    // Set before the search, so the warnings reach the caller even when no name matches.
    choice.warnings = user.problems;
    for (UserPresets::Stored &stored : user.presets)
        if (samePresetName(stored.preset.name, name)) {
            choice.preset = std::move(stored.preset);
            return choice;
        }
    choice.usageError
        = QStringLiteral("there is no preset called \u201C%1\u201D (lustrava-render --list-presets "
                         "names them)")
              .arg(name);
    return choice;
}

PresetNames presetNames(const QString &settingsPath)
{
    PresetNames list;
    for (const Preset &p : builtInPresetList())
        list.names << p.name;
    const UserPresets::Listing user = userPresets(settingsPath);
    for (const UserPresets::Stored &stored : user.presets)
        list.names << stored.preset.name;
    list.warnings = user.problems;
    return list;
}

} // namespace lustrava

#pragma once

#include "Presets.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace lustrava {

class SettingsStore;

// The user's own presets, in the settings file in a group of their own: "presets/<number>/name",
// "presets/<number>/<setting key>", and what an imported file held beyond these under its own name.
// Each preset keeps its number for good, so that saving, renaming or deleting one touches no other,
// and one that cannot be read is left in the file as it is.
namespace UserPresets {

inline const QString group = QStringLiteral("presets");

struct Stored
{
    int number;
    Preset preset;
};

struct Listing
{
    std::vector<Stored> presets; // by number
    // One line for each preset that could not be read, which is left out (and left in the file).
    QStringList problems;
};

Listing read(const SettingsStore &store);

// Stores a new preset under the next free number (past every one in use, those that cannot be read
// too); that number.
int add(SettingsStore &store, const Preset &preset);
void rename(SettingsStore &store, int number, const QString &name);
void remove(SettingsStore &store, int number);

// Whether a key of the store belongs to the user's presets (Reset keeps them).
bool isPresetKey(const QString &key);

} // namespace UserPresets

} // namespace lustrava

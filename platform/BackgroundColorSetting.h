#pragma once

#include "Color.h"

#include <QString>

#include <optional>

namespace lustrava {

class SettingsStore;

extern const QString backgroundColorKey;

// The viewer's background colour kept between runs, like the switch that applies it: red, green, blue
// and alpha under a key of its own. Unreadable text counts as missing.
std::optional<Color> storedBackgroundColor(const SettingsStore &store);
// Into the store; the caller writes it into the file.
void storeBackgroundColor(SettingsStore &store, const Color &color);

} // namespace lustrava

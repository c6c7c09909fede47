/*
 * Checks during compilation that the settings table can be searched.
 */
#include "ReflectionSettings.h"

namespace lustrava {

static_assert(settingDefault("perspectiveHeight") == 100, "the table answers at compile time");

} // namespace lustrava

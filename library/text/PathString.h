#pragma once

#include <QString>

namespace lustrava {

// The last component of a path by the platform's path rules: trailing slashes are ignored, the root
// stays "/", and a name without slashes is its own last component.
QString lastPathComponent(const QString &path);

} // namespace lustrava

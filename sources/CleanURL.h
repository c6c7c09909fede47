#pragma once

#include <QString>

#include <optional>

namespace lustrava {

// The string made fit to stand in a URL: trimmed of white space at both ends, every percent escape
// decoded, then every character that may not stand in a URL escaped again as UTF-8 ("/", "." and ":"
// stay). None when the decoded escapes are not UTF-8.
std::optional<QString> CreateCleanURLString(const QString &string);

} // namespace lustrava

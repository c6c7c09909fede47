#pragma once

#include <QString>

#include <optional>

namespace lustrava {

// The string made fit to stand in a URL: trimmed of white space at both ends, every percent escape
// decoded, then every character that may not stand in a URL escaped again as UTF-8 ("/", "." and ":"
// stay). None when the decoded escapes are not UTF-8. Not for a file's path: a "%41", "#" or "?" that
// the path holds would make the URL name another file (fileURLString does).
std::optional<QString> CreateCleanURLString(const QString &string);

// The "file://" URL of the absolute local path, every character of which stands for itself: "%", "#",
// "?", blanks and non-ASCII letters are escaped (UTF-8), so the URL names that very file.
QString fileURLString(const QString &path);

} // namespace lustrava

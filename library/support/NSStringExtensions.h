#pragma once

#include "library/text/FileSystemReference.h"

#include <QString>

#include <optional>

// Our extension of the platform string: functions that take the string first. Lengths and positions
// count UTF-16 code units. None of them changes the string it is given.

namespace lustrava::NSStringExtensions {

// The longest path a file-system reference converts back to, in bytes, its terminating zero included.
constexpr size_t maxReferencePathBytes = 4098;

// The reference's path; none for no reference, a path longer than the bound, or an item gone.
std::optional<QString> stringWithFSRef(const FSRef *ref);
// Stores the reference of the item the string names as a path; false when there is no such item.
bool getFSRef(const QString &path, FSRef *ref);

// The plain text of the string read as HTML. An empty string, or a short one (up to 3 code units)
// that Mac OS Roman cannot hold, comes back as it is; none when the HTML reader gives nothing.
std::optional<QString> flattenHTML(const QString &html);

// The text between the first start and the first end after it, ignoring letter case; none when either
// is missing. Empty patterns are never found.
std::optional<QString> extractBetweenPattern(const QString &text, const QString &start,
                                             const QString &andPattern);
// The text between the first end and the last start before it, ignoring letter case; none when either
// is missing.
std::optional<QString> reverseExtractBetweenPattern(const QString &text, const QString &start,
                                                    const QString &andPattern);

// Runs the string as a script (JavaScript) and gives its result as text; for a list, its first item.
// None when it fails, gives nothing, an empty list, or a value without text.
std::optional<QString> runScript(const QString &source);

// A copy with every "/" and ":" replaced by "-"; nothing else changes.
QString cleanForFilename(const QString &name);

// The string with "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" and numeric entities (decimal, or
// hexadecimal after "x") decoded, letter case ignored, the final ";" optional. A number that is not a
// Unicode scalar value (negative, a surrogate, above 0x10FFFF) stays as written; one without digits
// stays too and is reported in the system log. Without any "&" the string itself comes back (shared,
// not copied).
QString stringByDecodingHTMLEntities(const QString &text);

} // namespace lustrava::NSStringExtensions

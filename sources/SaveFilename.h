#pragma once

#include <QString>

namespace lustrava {

// The base of the name that saving suggests for a picture read from path: the file's name without its
// last extension, then " Reflection". Folders never appear in it.
QString saveFilenameForPath(const QString &path);

} // namespace lustrava

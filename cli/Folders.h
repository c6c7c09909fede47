#pragma once

#include "platform/Result.h"

#include <QString>

namespace lustrava {

// Makes the folder and any missing folders above it, as mkdir -p does; a folder that is there already
// is fine. The failure names the part that could not be made and why.
Status makeFolders(const QString &path);

} // namespace lustrava

#pragma once

#include <QString>

namespace lustrava {

// The name the save panel suggests: the save name with the type's preferred extension, or with
// "tiff" when the type has none.
QString suggestedSaveName(const QString &saveFilename, const QString &type);

} // namespace lustrava

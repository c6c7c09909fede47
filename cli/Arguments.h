#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace lustrava {

// The command line's arguments as text. A file name is bytes, and one that is not UTF-8 would be read
// or written under another name (its bytes replaced), so such an argument is refused.
Result<QStringList> decodedArguments(const std::vector<QByteArray> &raw);

} // namespace lustrava

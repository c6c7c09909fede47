#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace lustrava {

// The command line's arguments as text that keeps every byte (see platform/LocalPath.h): a file name that is
// not UTF-8 is read and written under its very bytes, never under another name.
QStringList decodedArguments(const std::vector<QByteArray> &raw);

} // namespace lustrava

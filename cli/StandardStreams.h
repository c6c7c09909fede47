#pragma once

#include "platform/Result.h"

#include <QByteArray>

namespace lustrava {

// Larger than any picture file within the pixel bound needs to be.
constexpr qint64 maxStandardInputBytes = qint64(1) << 30;

// All of standard input, refused past maxStandardInputBytes.
Result<QByteArray> readStandardInput();
// All of the bytes to standard output; a reader that went away is a failure, not a signal.
Status writeStandardOutput(const QByteArray &bytes);

} // namespace lustrava

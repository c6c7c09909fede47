#pragma once

#include "platform/Result.h"

#include <QByteArray>

namespace lustrava {

// Larger than any picture file within the pixel bound needs to be.
constexpr qint64 maxStandardInputBytes = qint64(1) << 30;

// All of standard input, refused past maxStandardInputBytes.
Result<QByteArray> readStandardInput();

} // namespace lustrava

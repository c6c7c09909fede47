#pragma once

#include "Pcm16.h"

#include <QByteArray>

#include <optional>

namespace lustrava {

// Decodes a whole sound file held in memory (any container libsndfile reads) into 16-bit PCM.
// None when the data is not a sound, holds no frames, or was cut off before its end.
std::optional<Pcm16> decodeSound(const QByteArray &data);

} // namespace lustrava

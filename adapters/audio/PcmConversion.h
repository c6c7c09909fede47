#pragma once

#include "Pcm16.h"

#include <QAudioFormat>
#include <QByteArray>

namespace lustrava {

// The sound as raw bytes in the given output format: resampled linearly to its rate, mapped to
// its channel count (mono spreads to every channel, a mono output gets the mean, extra output
// channels stay silent) and stored in its sample format. Empty for an unusable format.
QByteArray convertPcm(const Pcm16 &pcm, const QAudioFormat &format);

} // namespace lustrava

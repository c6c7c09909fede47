#pragma once

#include <QtGlobal>

#include <vector>

namespace lustrava {

// Decoded sound: interleaved signed 16-bit samples.
struct Pcm16
{
    std::vector<qint16> samples;
    int sampleRate = 0;
    int channels = 0;

    qint64 frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
};

} // namespace lustrava

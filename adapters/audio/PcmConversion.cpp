/*
 * Converts decoded 16-bit sound to the byte layout of an output format in a single pass over the
 * output frames. For each one, convertPcm finds the two input frames around its position, has
 * mapChannels bring both to the output channel count, blends them and lets store write each
 * channel. Nothing is kept between calls.
 */
#include "PcmConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lustrava {

namespace {

// One output frame's channels as floats in [-1, 1), before any rate change.
void mapChannels(const Pcm16 &pcm, qint64 frame, int outChannels, float *out)
{
    // The frame index is not checked here, so it must lie in 0 to frames() - 1; convertPcm clamps
    // both of its indices for this.
    const qint16 *in = pcm.samples.data() + frame * pcm.channels;
    if (pcm.channels == 1) {
        std::fill(out, out + outChannels, in[0] / 32768.0f);
    } else if (outChannels == 1) {
        float sum = 0;
        for (int c = 0; c < pcm.channels; ++c)
            sum += in[c];
        out[0] = sum / float(pcm.channels) / 32768.0f;
    } else {
        for (int c = 0; c < outChannels; ++c)
            out[c] = c < pcm.channels ? in[c] / 32768.0f : 0.0f;
    }
}

void store(float value, QAudioFormat::SampleFormat format, char *dest)
{
    // Full scale 1.0 becomes 32768 in Int16, one more than the type holds, so the scaled value is
    // clamped again below.
    const double v = std::clamp(double(value), -1.0, 1.0);
    switch (format) {
    case QAudioFormat::UInt8: {
        // Unsigned samples are centred on 128: -1 gives 0, 0 gives 128, and 1 gives 256, cut to
        // 255.
        const auto s = quint8(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L));
        std::memcpy(dest, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int16: {
        const auto s = qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
        std::memcpy(dest, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int32: {
        const auto s = qint32(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(dest, &s, sizeof s);
        break;
    }
    case QAudioFormat::Float: {
        const auto s = float(v);
        std::memcpy(dest, &s, sizeof s);
        break;
    }
    default:
        break;
    }
}

} // namespace

QByteArray convertPcm(const Pcm16 &pcm, const QAudioFormat &format)
{
    const int outChannels = format.channelCount();
    const int outRate = format.sampleRate();
    const int bytesPerSample = format.bytesPerSample();
    const qint64 inFrames = pcm.frames();
    if (inFrames <= 0 || pcm.sampleRate <= 0 || outChannels <= 0 || outRate <= 0 || bytesPerSample <= 0
        || format.sampleFormat() == QAudioFormat::Unknown)
        return {};

    // Rounds to the nearest frame count, but keeps at least one: a single frame going from 48000
    // to 8000 Hz would otherwise round to 0.
    const qint64 outFrames = std::max<qint64>(1, (inFrames * outRate + pcm.sampleRate / 2) / pcm.sampleRate);
    QByteArray bytes(qsizetype(outFrames * outChannels * bytesPerSample), Qt::Uninitialized);
    const auto channels = size_t(outChannels);
    std::vector<float> before(channels), after(channels);
    char *dest = bytes.data();
    const double step = double(pcm.sampleRate) / outRate;
    for (qint64 i = 0; i < outFrames; ++i) {
        const double pos = i * step;
        // Past the last input frame both indices stop there, so the end holds its value. Doubling
        // the rate of 2 frames reads positions 0, 0.5, 1 and 1.5, the last from frame 1 alone.
        const auto left = std::min(qint64(pos), inFrames - 1);
        const auto right = std::min(left + 1, inFrames - 1);
        const auto t = float(pos - double(left));
        mapChannels(pcm, left, outChannels, before.data());
        mapChannels(pcm, right, outChannels, after.data());
        for (size_t c = 0; c < channels; ++c) {
            store(before[c] + (after[c] - before[c]) * t, format.sampleFormat(), dest);
            dest += bytesPerSample;
        }
    }
    return bytes;
}

} // namespace lustrava

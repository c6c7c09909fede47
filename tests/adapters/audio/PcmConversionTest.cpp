/*
 * Converts short 16-bit sounds to several target formats with convertPcm and compares the result
 * with samples worked out by hand. The target format is built by one helper, and the returned
 * bytes are read back by another as samples of the type under test. Comparisons are exact, so a
 * change in rounding shows as a failure.
 */
#include "PcmConversion.h"

#include <gtest/gtest.h>

#include <cstring>

using lustrava::convertPcm;
using lustrava::Pcm16;

namespace {

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sampleFormat);
    return f;
}

// The bytes are copied because a byte array need not be aligned for T. Bytes left over after the
// last whole sample are dropped by the division and go unnoticed.
template<typename T>
std::vector<T> samplesOf(const QByteArray &bytes)
{
    std::vector<T> out(size_t(bytes.size()) / sizeof(T));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(T));
    return out;
}

} // namespace

TEST(PcmConversion, SameFormatKeepsEverySample)
{
    const Pcm16 pcm { { -32768, -1, 0, 1, 32767, 1234 }, 44100, 2 };
    EXPECT_EQ(samplesOf<qint16>(convertPcm(pcm, format(44100, 2, QAudioFormat::Int16))), pcm.samples);
}

TEST(PcmConversion, MapsChannels)
{
    const Pcm16 mono { { 100, -200 }, 8000, 1 };
    EXPECT_EQ(samplesOf<qint16>(convertPcm(mono, format(8000, 2, QAudioFormat::Int16))),
              (std::vector<qint16> { 100, 100, -200, -200 }));

    // The mono mix is the average: (100 + 300) / 2 = 200. The second frame sums to -65536, which
    // no longer fits 16 bits, so the sum needs a wider type to come back as -32768.
    const Pcm16 stereo { { 100, 300, -32768, -32768 }, 8000, 2 };
    EXPECT_EQ(samplesOf<qint16>(convertPcm(stereo, format(8000, 1, QAudioFormat::Int16))),
              (std::vector<qint16> { 200, -32768 }));
    // Surround output: front left and right carry the sound, the rest stay silent.
    EXPECT_EQ(samplesOf<qint16>(convertPcm(stereo, format(8000, 4, QAudioFormat::Int16))),
              (std::vector<qint16> { 100, 300, 0, 0, -32768, -32768, 0, 0 }));
}

TEST(PcmConversion, StoresEachSampleFormat)
{
    // Full scale is 32768, so 16384 becomes 0.5 as a float and 16384 × 65536 = 1 << 30 as Int32.
    // Unsigned bytes have silence at 128: 16384 / 256 + 128 = 192.
    const Pcm16 pcm { { -32768, 0, 16384, 32767 }, 8000, 1 };
    EXPECT_EQ(samplesOf<float>(convertPcm(pcm, format(8000, 1, QAudioFormat::Float))),
              (std::vector<float> { -1.0f, 0.0f, 0.5f, 32767 / 32768.0f }));
    EXPECT_EQ(samplesOf<qint32>(convertPcm(pcm, format(8000, 1, QAudioFormat::Int32))),
              (std::vector<qint32> { INT32_MIN, 0, 1 << 30, 32767 << 16 }));
    EXPECT_EQ(samplesOf<quint8>(convertPcm(pcm, format(8000, 1, QAudioFormat::UInt8))),
              (std::vector<quint8> { 0, 128, 192, 255 }));
}

TEST(PcmConversion, ResamplesLinearly)
{
    // At twice the rate, every second output sample lies halfway between two inputs. The last one
    // has no right neighbour, so 3000 is repeated.
    const Pcm16 pcm { { 0, 1000, 2000, 3000 }, 8000, 1 };
    EXPECT_EQ(samplesOf<qint16>(convertPcm(pcm, format(16000, 1, QAudioFormat::Int16))),
              (std::vector<qint16> { 0, 500, 1000, 1500, 2000, 2500, 3000, 3000 }));

    const Pcm16 second { std::vector<qint16>(44100, 7), 44100, 1 };
    const auto at48k = samplesOf<qint16>(convertPcm(second, format(48000, 1, QAudioFormat::Int16)));
    EXPECT_EQ(at48k.size(), 48000u);
    EXPECT_EQ(at48k.front(), 7);
    EXPECT_EQ(at48k.back(), 7);
}

TEST(PcmConversion, UnusableFormatGivesNothing)
{
    const Pcm16 pcm { { 1, 2 }, 8000, 1 };
    EXPECT_TRUE(convertPcm(pcm, QAudioFormat()).isEmpty());
    EXPECT_TRUE(convertPcm(Pcm16 {}, format(8000, 1, QAudioFormat::Int16)).isEmpty());
}

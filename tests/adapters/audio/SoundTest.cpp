/*
 * Loads sounds from files and from bytes in memory, checks the rate, channels and length they
 * report, and plays some with an event loop running. The input is the harp recording from the
 * source tree, a WAV file built field by field, and damaged pieces of the harp. A failed load
 * gives null, so the pointer is checked before the sound is used. The playback test can only show
 * that the calls return and the program survives, not that anything is heard.
 */
#include "Sound.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using lustrava::Sound;

namespace {

const QString harpPath = QStringLiteral(LUSTRAVA_SOURCE_DIR "/resources/harp.aif");

// EXPECT is used because ASSERT cannot return from a function with a result. After a failed open
// the test goes on with empty bytes, already marked as failed.
QByteArray harpBytes()
{
    QFile file(harpPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A 0.1 s, 8 kHz mono WAV file.
QByteArray tinyWav()
{
    const quint32 frames = 800;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, while the fields of a RIFF file are little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header and 1600 of samples, 1636 in all.
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    // Chunk size 16, PCM, one channel, 8000 frames a second, 8000 × 2 = 16000 bytes a second, 2
    // bytes a frame, 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    // A ramp from -8000 to 7000 that repeats every 16 samples. The subtraction wraps in unsigned
    // arithmetic, and the cast to qint16 brings the negative values back.
    for (quint32 i = 0; i < frames; ++i)
        out << qint16((i % 16) * 1000 - 8000);
    return wav;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(Sound, LoadsTheCompletionSound)
{
    const auto sound = Sound::fromFile(harpPath);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->isValid());
    EXPECT_EQ(sound->sampleRate(), 44100);
    EXPECT_EQ(sound->channels(), 2);
    EXPECT_GT(sound->frames(), 44100); // over a second
    EXPECT_LT(sound->frames(), 2 * 44100);
}

TEST(Sound, LoadsOtherContainers)
{
    const auto sound = Sound::fromData(tinyWav());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sampleRate(), 8000);
    EXPECT_EQ(sound->channels(), 1);
    EXPECT_EQ(sound->frames(), 800);
}

TEST(Sound, KeepsTheSoundAfterTheFileIsGone)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("harp.aif");
    ASSERT_TRUE(QFile::copy(harpPath, copy));
    const auto sound = Sound::fromFile(copy);
    // Removed before the sound is looked at, so a loader that read its samples from the file later
    // would fail here.
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->frames(), Sound::fromFile(harpPath)->frames());
}

TEST(Sound, RejectsWhatIsNotACompleteSound)
{
    const QByteArray harp = harpBytes();
    const QByteArray wav = tinyWav();
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty", {} },
        { "text", "This is not a sound file at all, just some words." },
        { "garbage", QByteArray(4096, '\x5a') },
        { "cut in the header", harp.left(30) },
        { "header without samples", harp.left(54) },
        { "cut in the samples", harp.left(harp.size() / 2) },
        { "cut by one byte", harp.left(harp.size() - 1) },
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("broken.aif");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.data);
        // Closing flushes QFile's buffer; without it the loader might see a shorter file than the
        // case describes.
        file.close();
        EXPECT_EQ(Sound::fromFile(path), nullptr);
        EXPECT_EQ(Sound::fromData(c.data), nullptr);
    }
    EXPECT_EQ(Sound::fromFile(dir.filePath("missing.aif")), nullptr);
    EXPECT_EQ(Sound::fromFile(dir.path()), nullptr);
}

TEST(Sound, PlayingReturnsAndTheEventLoopCarriesOn)
{
    auto sound = Sound::fromFile(harpPath);
    ASSERT_NE(sound, nullptr);
    sound->play();
    runEventLoop(150);
    sound->play(); // again while it may still sound
    sound->play();
    runEventLoop(300);

    // Dropped while it plays.
    auto other = Sound::fromFile(harpPath);
    ASSERT_NE(other, nullptr);
    other->play();
    other.reset();
    // Gives events still queued by the dropped sound a chance to arrive after its pointer is gone.
    runEventLoop(100);
    SUCCEED();
}

#include "Sound.h"

#include "PcmConversion.h"
#include "SoundDecoder.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>

namespace lustrava {

namespace {

// Without a sound server Qt's PulseAudio layer warns once that it could not connect; having no
// output is normal here (CI, headless machines), so that one warning is kept out of the log.
class QuietAudioBackend
{
public:
    QuietAudioBackend() { previous = qInstallMessageHandler(filter); }
    ~QuietAudioBackend() { qInstallMessageHandler(previous); }
    QuietAudioBackend(const QuietAudioBackend &) = delete;
    QuietAudioBackend &operator=(const QuietAudioBackend &) = delete;

private:
    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && message.startsWith(QLatin1String("PulseAudioService:")))
            return;
        if (previous)
            previous(type, context, message);
    }

    static inline QtMessageHandler previous = nullptr;
};

QAudioFormat outputFormat(const Pcm16 &pcm, const QAudioDevice &device)
{
    QAudioFormat native;
    native.setSampleRate(pcm.sampleRate);
    native.setChannelCount(pcm.channels);
    native.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(native))
        return native;
    return device.preferredFormat();
}

} // namespace

// The device-ready bytes, kept while the default output stays the same, and the sink playing them.
struct Sound::Playback
{
    QAudioDevice device;
    QAudioFormat format;
    QBuffer source;
    std::unique_ptr<QAudioSink> sink;

    Playback(const QAudioDevice &output, const QAudioFormat &outputFormat, const QByteArray &pcm)
        : device(output), format(outputFormat)
    {
        source.setData(pcm);
        source.open(QIODevice::ReadOnly);
    }

    ~Playback() { stop(); }

    void stop()
    {
        if (sink)
            sink->stop();
        sink.reset();
    }

    // A fresh sink each time: a stopped PulseAudio sink that is started again stalls after its
    // first buffer.
    void restart()
    {
        stop();
        source.seek(0);
        sink = std::make_unique<QAudioSink>(device, format);
        QAudioSink *current = sink.get();
        // Give the stream back once the sound has run out; queued, as the sink is mid-signal.
        QObject::connect(
            current, &QAudioSink::stateChanged, current,
            [current](QAudio::State state) {
                if (state == QAudio::IdleState)
                    current->stop();
            },
            Qt::QueuedConnection);
        current->start(&source);
    }
};

std::shared_ptr<Sound> Sound::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return fromData(file.readAll());
}

std::shared_ptr<Sound> Sound::fromData(const QByteArray &data)
{
    std::optional<Pcm16> pcm = decodeSound(data);
    if (!pcm)
        return nullptr;
    return std::make_shared<Sound>(std::move(*pcm));
}

Sound::Sound(Pcm16 pcm) : m_pcm(std::move(pcm)) { }

Sound::~Sound() = default;

void Sound::play()
{
    if (!isValid() || !QCoreApplication::instance())
        return;
    const QuietAudioBackend quiet;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    if (!m_playback || m_playback->device != device) {
        m_playback.reset();
        const QAudioFormat format = outputFormat(m_pcm, device);
        const QByteArray bytes = convertPcm(m_pcm, format);
        if (bytes.isEmpty())
            return;
        m_playback = std::make_unique<Playback>(device, format, bytes);
    }
    m_playback->restart();
}

} // namespace lustrava

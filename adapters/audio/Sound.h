#pragma once

#include "Pcm16.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace lustrava {

// A short sound held entirely in memory, played asynchronously on the default audio output.
// Without an output device playing does nothing, silently.
class Sound
{
public:
    // Reads the whole file now; later changes to the file do not matter. Null for a missing,
    // unreadable or undecodable file.
    static std::shared_ptr<Sound> fromFile(const QString &path);
    static std::shared_ptr<Sound> fromData(const QByteArray &data);

    explicit Sound(Pcm16 pcm);
    ~Sound();
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    bool isValid() const { return m_pcm.frames() > 0 && m_pcm.sampleRate > 0; }
    int sampleRate() const { return m_pcm.sampleRate; }
    int channels() const { return m_pcm.channels; }
    qint64 frames() const { return m_pcm.frames(); }

    // Starts playing and returns at once; playing again while it sounds starts it over.
    // Call from the thread that runs the event loop.
    void play();

private:
    struct Playback;

    Pcm16 m_pcm;
    std::unique_ptr<Playback> m_playback;
};

} // namespace lustrava

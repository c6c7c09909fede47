#include "SoundDecoder.h"

#include <sndfile.h>

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace lustrava {

namespace {

// Far beyond any notification sound; keeps a hostile header from asking for gigabytes.
constexpr qint64 maxSamples = qint64(1) << 26;

struct MemoryFile
{
    const QByteArray &data;
    sf_count_t pos = 0;
};

MemoryFile &fileOf(void *user)
{
    return *static_cast<MemoryFile *>(user);
}

sf_count_t memoryLength(void *user)
{
    return fileOf(user).data.size();
}

sf_count_t memorySeek(sf_count_t offset, int whence, void *user)
{
    MemoryFile &f = fileOf(user);
    sf_count_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? f.data.size() : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > f.data.size())
        return -1;
    f.pos = target;
    return f.pos;
}

sf_count_t memoryRead(void *dest, sf_count_t count, void *user)
{
    MemoryFile &f = fileOf(user);
    sf_count_t n = std::clamp<sf_count_t>(f.data.size() - f.pos, 0, std::max<sf_count_t>(count, 0));
    std::memcpy(dest, f.data.constData() + f.pos, size_t(n));
    f.pos += n;
    return n;
}

sf_count_t memoryWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t memoryTell(void *user)
{
    return fileOf(user).pos;
}

// libsndfile plays whatever part of a cut-off file is there and only says so in its log: the
// sound data chunk claims more bytes than the file holds.
bool reportsTruncation(SNDFILE *file)
{
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const QByteArray text(log);
    if (text.contains("> file length") || text.contains("not equal to frame count"))
        return true;
    const QList<QByteArray> lines = text.split('\n');
    return std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
        const QByteArray item = line.trimmed();
        return (item.startsWith("data :") || item.startsWith("SSND :")) && item.contains("(should be");
    });
}

// libsndfile can spend minutes in a WAV chunk that claims more bytes than the file holds (an INFO
// chunk of 4 GB in a file of a hundred bytes). Such a file is cut off or corrupt either way.
bool hasOverlongRiffChunk(const QByteArray &data)
{
    const bool little = data.startsWith("RIFF");
    if (!(little || data.startsWith("RIFX")))
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    for (qint64 pos = 12; pos + 8 <= size;) {
        const uchar *field = bytes + pos + 4;
        const quint32 length = little ? qFromLittleEndian<quint32>(field) : qFromBigEndian<quint32>(field);
        if (length > size - pos - 8)
            return true;
        pos += 8 + qint64(length) + (length & 1); // chunks are padded to even
    }
    return false;
}

} // namespace

std::optional<Pcm16> decodeSound(const QByteArray &data)
{
    if (hasOverlongRiffChunk(data))
        return std::nullopt;
    MemoryFile memory { data };
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    SF_INFO info {};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return std::nullopt;

    std::optional<Pcm16> result;
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0
        && info.frames <= maxSamples / info.channels && !reportsTruncation(file)) {
        Pcm16 pcm;
        pcm.sampleRate = info.samplerate;
        pcm.channels = info.channels;
        pcm.samples.resize(size_t(info.frames * info.channels));
        if (sf_readf_short(file, pcm.samples.data(), info.frames) == info.frames)
            result = std::move(pcm);
    }
    sf_close(file);
    return result;
}

} // namespace lustrava

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <openjpeg.h>

// Memory streams and owned handles for libopenjp2.
namespace lustrava::jp2 {

struct CodecDeleter
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Image = std::unique_ptr<opj_image_t, ImageDeleter>;

// Keeps the library quiet except for its first error, which becomes part of our message.
struct Messages
{
    QString firstError;
};
void listen(opj_codec_t *codec, Messages *messages);

struct ReadCursor
{
    const QByteArray *data = nullptr;
    qint64 pos = 0;
};
Stream readStream(ReadCursor *cursor);

struct WriteCursor
{
    QByteArray *out = nullptr;
    qint64 pos = 0;
};
Stream writeStream(WriteCursor *cursor);

} // namespace lustrava::jp2

/*
 * Lets libopenjp2 read from and write to a QByteArray through its stream callbacks, and captures
 * its error text. Each stream carries a bare pointer to the caller's cursor, and its callbacks all
 * work on that cursor's one position. No function to free the cursor is registered, so the cursor
 * and the byte array it points to must outlive the stream.
 */
#include "platform/codecs/Jpeg2000Stream.h"

#include <algorithm>
#include <cstring>

namespace lustrava::jp2 {

void listen(opj_codec_t *codec, Messages *messages)
{
    opj_set_info_handler(
        codec, [](const char *, void *) {}, nullptr);
    opj_set_warning_handler(
        codec, [](const char *, void *) {}, nullptr);
    opj_set_error_handler(
        codec,
        [](const char *text, void *user) {
            // Trimmed because the library's messages usually end in a newline, which would split
            // the reason they are put into.
            auto *m = static_cast<Messages *>(user);
            if (m->firstError.isEmpty())
                m->firstError = QString::fromUtf8(text).trimmed();
        },
        messages);
}

Stream readStream(ReadCursor *cursor)
{
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return stream;
    opj_stream_set_user_data(stream.get(), cursor, nullptr);
    // The library works out how many bytes remain from this length; the callbacks alone cannot
    // tell it.
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(cursor->data->size()));
    opj_stream_set_read_function(stream.get(), [](void *buffer, OPJ_SIZE_T bytes, void *user) -> OPJ_SIZE_T {
        auto *c = static_cast<ReadCursor *>(user);
        const qint64 left = c->data->size() - c->pos;
        // The library takes -1, not 0, as the end of the stream.
        if (left <= 0)
            return OPJ_SIZE_T(-1);
        const qint64 n = std::min<qint64>(left, qint64(bytes));
        std::memcpy(buffer, c->data->constData() + c->pos, size_t(n));
        c->pos += n;
        return OPJ_SIZE_T(n);
    });
    opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T bytes, void *user) -> OPJ_OFF_T {
        auto *c = static_cast<ReadCursor *>(user);
        // A skip past the end stops there and reports the shorter distance: at 90 of 100 bytes,
        // skipping 20 moves 10. At 100 it moves nothing and returns -1.
        const qint64 to = std::clamp<qint64>(c->pos + bytes, 0, c->data->size());
        const qint64 skipped = to - c->pos;
        if (skipped == 0 && bytes != 0)
            return -1;
        c->pos = to;
        return skipped;
    });
    opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T to, void *user) -> OPJ_BOOL {
        auto *c = static_cast<ReadCursor *>(user);
        if (to < 0 || to > c->data->size())
            return OPJ_FALSE;
        c->pos = to;
        return OPJ_TRUE;
    });
    return stream;
}

namespace {

// Makes room up to end, growing geometrically so that many small writes stay cheap.
void ensureSize(QByteArray *out, qint64 end)
{
    // Never shrinks, since a write after seeking back must keep the bytes that follow it.
    if (end <= out->size())
        return;
    if (end > out->capacity())
        out->reserve(std::max<qint64>(end, 2 * out->capacity()));
    out->resize(end);
}

} // namespace

Stream writeStream(WriteCursor *cursor)
{
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return stream;
    opj_stream_set_user_data(stream.get(), cursor, nullptr);
    opj_stream_set_write_function(stream.get(), [](void *buffer, OPJ_SIZE_T bytes, void *user) -> OPJ_SIZE_T {
        auto *c = static_cast<WriteCursor *>(user);
        ensureSize(c->out, c->pos + qint64(bytes));
        std::memcpy(c->out->data() + c->pos, buffer, bytes);
        c->pos += qint64(bytes);
        return bytes;
    });
    opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T bytes, void *user) -> OPJ_OFF_T {
        auto *c = static_cast<WriteCursor *>(user);
        // Skipping or seeking moves only the position; the array grows at the next write.
        if (c->pos + bytes < 0)
            return -1;
        c->pos += bytes;
        return bytes;
    });
    opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T to, void *user) -> OPJ_BOOL {
        auto *c = static_cast<WriteCursor *>(user);
        if (to < 0)
            return OPJ_FALSE;
        c->pos = to;
        return OPJ_TRUE;
    });
    return stream;
}

} // namespace lustrava::jp2

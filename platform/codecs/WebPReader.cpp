/*
 * Turns the bytes of a WebP file into a premultiplied RGBA picture, or into an error text with a
 * null picture. readWebP runs in a fixed order: signature, demuxing, size limits, allocation,
 * decoding into the canvas, colour conversion, premultiplying. The demuxer and the frame iterator
 * point into the caller's bytes, so these must outlive both. webpSize takes a separate, lighter
 * path that reads the size from the headers without a demuxer.
 */
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/ReadBudget.h"
#include "platform/codecs/WebP.h"

#include "platform/BandConversion.h"

#include <QColorSpace>

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace lustrava {

namespace {

const QString truncated = QStringLiteral("the WebP file ends before its picture does");
const QString damagedHeaders = QStringLiteral("the WebP file's headers are damaged");

// What decoding holds at its peak for each pixel of the canvas: the canvas itself (4 bytes), the
// lossless decoder's own copy of a frame no larger than it (4) and an alpha plane (1).
constexpr qint64 bytesPerCanvasPixel = 9;

struct DemuxDelete
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxDelete>;

// The first frame's iterator, released whatever happens.
struct FirstFrame
{
    // Declared before found, because found's initialiser fills it.
    WebPIterator iter {};
    bool found = false;
    // Frames are numbered from 1; 0 would ask for the last one.
    explicit FirstFrame(const WebPDemuxer *demux) : found(WebPDemuxGetFrame(demux, 1, &iter) != 0) { }
    ~FirstFrame() { WebPDemuxReleaseIterator(&iter); }
    // A copy would release the same iterator twice.
    FirstFrame(const FirstFrame &) = delete;
    FirstFrame &operator=(const FirstFrame &) = delete;
};

// The width and height serve the out-of-memory text alone.
QString statusError(VP8StatusCode status, int width, int height)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return truncated;
    case VP8_STATUS_OUT_OF_MEMORY:
        return outOfMemoryError(width, height);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("the WebP file uses a feature Lustrava does not read");
    default:
        return QStringLiteral("the WebP picture data is damaged");
    }
}

QColorSpace profileOf(const WebPDemuxer *demux)
{
    if (!(WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return {};
    WebPChunkIterator chunk {};
    QColorSpace space;
    // A profile over the limit is passed over, not refused: the space stays invalid and the pixels
    // are kept as they are. The QByteArray copies the bytes before the chunk is released.
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) && chunk.chunk.size <= size_t(ancillaryLimitBytes))
        space = colourSpaceFromProfile(
            QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
    WebPDemuxReleaseChunkIterator(&chunk);
    return space;
}

// Decodes the frame straight into its place on the canvas: the rows of the canvas are its rows.
QString drawFrame(const WebPIterator &frame, QImage &canvas)
{
    WebPBitstreamFeatures features {};
    const VP8StatusCode probed = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features);
    if (probed != VP8_STATUS_OK)
        return statusError(probed, canvas.width(), canvas.height());
    // The demuxer checks these; a frame that disagrees with its own bitstream is not drawn.
    if (features.width != frame.width || features.height != frame.height || frame.x_offset < 0
        || frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0
        || frame.width > canvas.width() - frame.x_offset || frame.height > canvas.height() - frame.y_offset)
        return QStringLiteral("the WebP file's first frame does not fit its canvas");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return QStringLiteral("the WebP decoder could not be started");
    const qsizetype stride = canvas.bytesPerLine();
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    // Four bytes a pixel. The start is shifted by the frame's offsets, while the stride stays the
    // canvas's, so each decoded row lands below the one before.
    config.output.u.RGBA.rgba = canvas.bits() + frame.y_offset * stride + qsizetype(frame.x_offset) * 4;
    config.output.u.RGBA.stride = int(stride);
    // The last row counts only its own pixels, since a full stride would run past the canvas. On a
    // 100 × 100 canvas with stride 400, a 10 × 6 frame at (90, 94) starts at byte 37960 and takes
    // 5 × 400 + 40 = 2040, ending exactly at 40000.
    config.output.u.RGBA.size = size_t(stride) * size_t(frame.height - 1) + size_t(frame.width) * 4;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? QString() : statusError(status, canvas.width(), canvas.height());
}

} // namespace

bool isWebP(const QByteArray &head)
{
    // Bytes 4 to 7 hold the RIFF size, which is not looked at here.
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

QSize webpSize(const QByteArray &head)
{
    if (!isWebP(head))
        return {};
    int width = 0, height = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()), &width,
                     &height)
        || width <= 0 || height <= 0)
        return {};
    return QSize(width, height);
}

DecodedPicture readWebP(const QByteArray &data, qint64 maxPixels)
{
    if (!isWebP(data))
        return { {}, QStringLiteral("the file is not a WebP file") };
    // The RIFF header and the first chunk's header, before the demuxer looks at either.
    if (data.size() < 20)
        return { {}, QStringLiteral("the WebP file ends inside its header") };
    const WebPData whole { reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()) };
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    // Partial, so that a file cut short is told from a damaged one.
    const Demuxer demux(WebPDemuxPartial(&whole, &state));
    // A null demuxer is damage unless the state says that the header is still being parsed; that
    // case means too few bytes and is answered next.
    if (state == WEBP_DEMUX_PARSE_ERROR || (!demux && state != WEBP_DEMUX_PARSING_HEADER))
        return { {}, damagedHeaders };
    if (!demux || state == WEBP_DEMUX_PARSING_HEADER)
        return { {}, QStringLiteral("the WebP file ends inside its header") };
    if (state != WEBP_DEMUX_DONE)
        return { {}, truncated };
    const qint64 width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const qint64 height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (const QString error = pixelBoundError(width, height, maxPixels); !error.isEmpty())
        return { {}, error };
    // A 4000 × 3000 canvas, for example, is budgeted at 108,000,000 bytes.
    if (const QString error = decodeBudgetError(width, height, bytesPerCanvasPixel); !error.isEmpty())
        return { {}, error };
    // Declared after demux and so released before it, as libwebp requires.
    const FirstFrame first(demux.get());
    if (!first.found || !first.iter.complete)
        return { {}, QStringLiteral("the WebP file holds no complete frame") };
    QImage image = allocateClearedPicture(int(width), int(height));
    if (image.isNull())
        return { {}, outOfMemoryError(width, height) };
    if (const QString error = drawFrame(first.iter, image); !error.isEmpty())
        return { {}, error };
    // The decoder wrote straight alpha, so the bytes are relabelled, not converted. The uncovered
    // zero pixels read the same either way.
    image.reinterpretAsFormat(QImage::Format_RGBA8888);
    if (const QColorSpace space = profileOf(demux.get()); space.isValid()) {
        // Taken beforehand, because a failed conversion leaves a null image without a size.
        const QSize size = image.size();
        image.setColorSpace(space);
        BandConversion::convert(image, QColorSpace(QColorSpace::SRgb), QImage::Format_RGBA8888);
        if (image.isNull())
            return { {}, outOfMemoryError(size.width(), size.height()) };
        image.setColorSpace(QColorSpace());
    }
    // Comes last, because the colour conversion has to work on straight colour values.
    premultiplyInPlace(image);
    return { image, {} };
}

} // namespace lustrava

#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Jpeg2000Stream.h"
#include "platform/codecs/ReadBudget.h"

#include <QColorSpace>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace lustrava {
namespace {

using namespace jp2;

const char jp2Signature[] = "\x00\x00\x00\x0cjP  \r\n\x87\n";
const char codestreamStart[] = "\xff\x4f\xff\x51";

std::optional<OPJ_CODEC_FORMAT> formatOf(const QByteArray &head)
{
    if (head.startsWith(QByteArray::fromRawData(jp2Signature, 12)))
        return OPJ_CODEC_JP2;
    if (head.startsWith(QByteArray::fromRawData(codestreamStart, 4)))
        return OPJ_CODEC_J2K;
    return std::nullopt;
}

QString withDetail(const QString &reason, const Messages &messages)
{
    if (messages.firstError.isEmpty())
        return reason;
    return reason + QStringLiteral(" (") + messages.firstError + QLatin1Char(')');
}

quint32 be(const uchar *p, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Where the codestream starts: the data itself, or a JP2 file's contiguous-codestream box.
qsizetype codestreamAt(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (formatOf(data) == OPJ_CODEC_J2K)
        return 0;
    qsizetype at = 0;
    while (at + 8 <= size) {
        qint64 length = be(p + at, 4);
        qsizetype header = 8;
        if (length == 1) {
            if (at + 16 > size)
                return -1;
            length = qint64(be(p + at + 8, 4)) << 32 | be(p + at + 12, 4);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (std::memcmp(p + at + 4, "jp2c", 4) == 0)
            return at + header;
        if (length < header || length > size - at)
            return -1;
        at += qsizetype(length);
    }
    return -1;
}

// True when the data stops before its codestream does: a box that runs past the end, no
// codestream box at all, or a codestream without its closing EOC marker. Asked only once the
// decoder has refused the data, to tell a cut file from a damaged one.
bool endsEarly(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    auto endsWithEoc = [&](qsizetype end) {
        return end >= 2 && p[end - 2] == 0xff && p[end - 1] == 0xd9;
    };
    if (formatOf(data) == OPJ_CODEC_J2K)
        return !endsWithEoc(size);
    qsizetype at = 0;
    while (at < size) {
        if (at + 8 > size)
            return true;
        qint64 length = be(p + at, 4);
        qsizetype header = 8;
        if (length == 1) {
            if (at + 16 > size)
                return true;
            length = qint64(be(p + at + 8, 4)) << 32 | be(p + at + 12, 4);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header)
            return false; // damaged, not cut
        if (length > size - at)
            return true;
        if (std::memcmp(p + at + 4, "jp2c", 4) == 0)
            return !endsWithEoc(at + qsizetype(length));
        at += qsizetype(length);
    }
    return true;
}

const QString truncated = QStringLiteral("the JPEG 2000 file ends before its picture does");

// How many of its tiles the codestream holds, and how many the picture has; both 0 when the
// markers cannot be walked (the decoder then says what is wrong).
struct TileCount
{
    qint64 present = 0;
    qint64 expected = 0;
    QSize size; // the picture's, from the SIZ segment
};

TileCount countTiles(const QByteArray &data)
{
    const qsizetype start = codestreamAt(data);
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (start < 0 || start + 4 > size || p[start] != 0xff || p[start + 1] != 0x4f)
        return {};
    qsizetype at = start + 2;
    TileCount count;
    // The main header: marker segments up to the first tile-part.
    while (true) {
        if (at + 4 > size || p[at] != 0xff)
            return {};
        const int marker = p[at + 1];
        if (marker == 0x90)
            break;
        const qsizetype length = be(p + at + 2, 2);
        if (length < 2 || at + 2 + length > size)
            return {};
        if (marker == 0x51 && length >= 38) {
            const uchar *siz = p + at + 4;
            const qint64 x1 = be(siz + 2, 4), y1 = be(siz + 6, 4);
            const qint64 tw = be(siz + 18, 4), th = be(siz + 22, 4);
            const qint64 tx0 = be(siz + 26, 4), ty0 = be(siz + 30, 4);
            if (tw == 0 || th == 0 || x1 <= tx0 || y1 <= ty0)
                return {};
            count.expected = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
            const qint64 w = x1 - qint64(be(siz + 10, 4)), h = y1 - qint64(be(siz + 14, 4));
            if (w > 0 && h > 0 && w <= std::numeric_limits<int>::max()
                && h <= std::numeric_limits<int>::max())
                count.size = QSize(int(w), int(h));
        }
        at += 2 + length;
    }
    if (count.expected <= 0)
        return {};
    // Tile numbers have 16 bits: a picture claiming more tiles cannot hold them all.
    std::vector<bool> seen(size_t(std::min<qint64>(count.expected, 65536)), false);
    // Tile-parts, each saying its tile and its length.
    while (at + 12 <= size && p[at] == 0xff && p[at + 1] == 0x90) {
        const quint32 tile = be(p + at + 4, 2);
        const qint64 length = be(p + at + 6, 4);
        if (tile < seen.size() && !seen[tile]) {
            seen[tile] = true;
            ++count.present;
        }
        if (length == 0)
            break; // the last tile-part runs to the end
        if (length < 12 || length > size - at)
            break;
        at += qsizetype(length);
    }
    return count;
}

// A decoder that has read the headers; image is null when that failed, and error says why.
struct HeaderRead
{
    ReadCursor cursor;
    Messages messages;
    Codec codec;
    Stream stream;
    Image image;
    QString error;
};

void readHeaders(const QByteArray &data, HeaderRead &r)
{
    const auto format = formatOf(data);
    if (!format) {
        r.error = data.isEmpty() ? QStringLiteral("the file is empty")
                                 : QStringLiteral("the file is not a JPEG 2000 picture");
        return;
    }
    r.cursor.data = &data;
    r.codec.reset(opj_create_decompress(*format));
    r.stream = readStream(&r.cursor);
    if (!r.codec || !r.stream) {
        r.error = QStringLiteral("the JPEG 2000 decoder could not be started");
        return;
    }
    listen(r.codec.get(), &r.messages);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict: a truncated codestream fails instead of giving a partly decoded picture.
    if (!opj_setup_decoder(r.codec.get(), &parameters)
        || !opj_decoder_set_strict_mode(r.codec.get(), OPJ_TRUE)) {
        r.error = withDetail(QStringLiteral("the JPEG 2000 decoder could not be set up"), r.messages);
        return;
    }
    // Starting worker threads costs more than small pictures take to decode.
    if (data.size() >= 256 * 1024)
        opj_codec_set_threads(r.codec.get(), std::max(1, QThread::idealThreadCount()));
    opj_image_t *image = nullptr;
    if (!opj_read_header(r.stream.get(), r.codec.get(), &image) || !image) {
        opj_image_destroy(image);
        r.error = withDetail(QStringLiteral("the JPEG 2000 headers are corrupt or truncated"), r.messages);
        return;
    }
    r.image.reset(image);
}

qint64 widthOf(const opj_image_t &image)
{
    return qint64(image.x1) - qint64(image.x0);
}

qint64 heightOf(const opj_image_t &image)
{
    return qint64(image.y1) - qint64(image.y0);
}

// What the components mean.
struct Interpretation
{
    int used = 0; // components read: 1 to 4
    bool ycc = false;
    bool extendedYcc = false; // e-sYCC: its own matrix, values past sRGB's range clamped
    bool cmyk = false;
    bool alpha = false;
    bool premultiplied = false;
    QString error;
};

Interpretation interpret(const opj_image_t &image)
{
    Interpretation in;
    if (image.numcomps == 0) {
        in.error = QStringLiteral("the JPEG 2000 picture has no components");
        return in;
    }
    in.cmyk = image.color_space == OPJ_CLRSPC_CMYK;
    if (in.cmyk && image.numcomps < 4) {
        in.error
            = QStringLiteral("the JPEG 2000 picture is CMYK but has only %1 components").arg(image.numcomps);
        return in;
    }
    in.used = int(std::min<OPJ_UINT32>(image.numcomps, in.cmyk ? 5 : 4));
    in.ycc = (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC) && in.used >= 3;
    in.extendedYcc = image.color_space == OPJ_CLRSPC_EYCC;
    in.alpha = in.used == 2 || in.used == (in.cmyk ? 5 : 4);
    in.premultiplied = in.alpha && image.comps[in.used - 1].alpha == 2;
    for (int c = 0; c < in.used; ++c) {
        const opj_image_comp_t &comp = image.comps[c];
        if (comp.prec < 1 || comp.prec > 16) {
            in.error
                = QStringLiteral("Lustrava does not read JPEG 2000 components of %1 bits").arg(comp.prec);
            return in;
        }
        if (comp.dx == 0 || comp.dy == 0) {
            in.error = QStringLiteral("the JPEG 2000 headers are corrupt (a component without sampling)");
            return in;
        }
    }
    return in;
}

// The largest resolution reduction that every component allows.
int reductionLimit(opj_codec_t *codec)
{
    opj_codestream_info_v2_t *info = opj_get_cstr_info(codec);
    if (!info)
        return 0;
    OPJ_UINT32 resolutions = 33;
    if (info->m_default_tile_info.tccp_info) {
        for (OPJ_UINT32 c = 0; c < info->nbcomps; ++c)
            resolutions = std::min(resolutions, info->m_default_tile_info.tccp_info[c].numresolutions);
    }
    opj_destroy_cstr_info(&info);
    return resolutions >= 1 && resolutions <= 33 ? int(resolutions) - 1 : 0;
}

// One component as unsigned values, sampled on the output grid.
class Plane
{
public:
    Plane(const opj_image_comp_t &comp, int width, int height)
        : m_comp(comp), m_max(int((1u << comp.prec) - 1)), m_half(1 << (comp.prec - 1)),
          m_offset(comp.sgnd ? m_half : 0), m_height(height)
    {
        // Nearest sample: a component smaller than the picture is stretched over it.
        m_columns.resize(size_t(width));
        for (int x = 0; x < width; ++x)
            m_columns[size_t(x)] = int(qint64(x) * comp.w / width);
    }

    void selectRow(int y) { m_row = m_comp.data + size_t(qint64(y) * m_comp.h / m_height) * m_comp.w; }

    // In [0, 1].
    float at(int x) const { return float(value(x)) / float(m_max); }
    // Colour difference, centred on zero.
    float difference(int x) const { return float(value(x) - m_half) / float(m_max); }

private:
    int value(int x) const { return std::clamp(m_row[m_columns[size_t(x)]] + m_offset, 0, m_max); }

    const opj_image_comp_t &m_comp;
    int m_max;
    int m_half;
    int m_offset;
    int m_height;
    std::vector<int> m_columns;
    const OPJ_INT32 *m_row = nullptr;
};

uchar toByte(float v)
{
    return uchar(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The picture's size on the reference grid at the decoded resolution: every component is stretched
// to it, also when all of them are sub-sampled.
QSize gridSize(const opj_image_t &image, int reduction)
{
    const auto reduced = [reduction](OPJ_UINT32 v) {
        return (qint64(v) + (qint64(1) << reduction) - 1) >> reduction;
    };
    return QSize(int(reduced(image.x1) - reduced(image.x0)), int(reduced(image.y1) - reduced(image.y0)));
}

DecodedPicture toPicture(const opj_image_t &image, const Interpretation &in, int reduction)
{
    for (int c = 0; c < in.used; ++c) {
        if (!image.comps[c].data || image.comps[c].w == 0 || image.comps[c].h == 0)
            return { QImage(), QStringLiteral("the JPEG 2000 data decoded to an empty picture") };
    }
    const QSize size = gridSize(image, reduction);
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return { QImage(), QStringLiteral("the JPEG 2000 data decoded to an empty picture") };
    const bool gray = in.used <= 2;
    QImage::Format format = QImage::Format_RGB888;
    if (in.alpha)
        format = in.premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
    else if (gray)
        format = QImage::Format_Grayscale8;
    QImage out(width, height, format);
    if (out.isNull())
        return { QImage(), outOfMemoryError(width, height) };
    std::vector<Plane> planes;
    planes.reserve(size_t(in.used));
    for (int c = 0; c < in.used; ++c)
        planes.emplace_back(image.comps[c], width, height);
    for (int y = 0; y < height; ++y) {
        for (Plane &p : planes)
            p.selectRow(y);
        uchar *d = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            float r = planes[0].at(x);
            float g = r;
            float b = r;
            if (in.cmyk) {
                // Unlike Photoshop's, these inks are not inverted.
                const float k = 1.0f - planes[3].at(x);
                r = (1.0f - r) * k;
                g = (1.0f - planes[1].at(x)) * k;
                b = (1.0f - planes[2].at(x)) * k;
            } else if (in.extendedYcc) {
                const float y = r;
                const float cb = planes[1].difference(x);
                const float cr = planes[2].difference(x);
                r = y - 0.0000368f * cb + 1.40199f * cr;
                g = 1.0003f * y - 0.344125f * cb - 0.7141128f * cr;
                b = 0.999823f * y + 1.77204f * cb - 0.000008f * cr;
            } else if (in.ycc) {
                const float cb = planes[1].difference(x);
                const float cr = planes[2].difference(x);
                r = r + 1.402f * cr;
                g = g - 0.344136f * cb - 0.714136f * cr;
                b = b + 1.772f * cb;
            } else if (!gray) {
                g = planes[1].at(x);
                b = planes[2].at(x);
            }
            *d++ = toByte(r);
            if (!gray || in.alpha) {
                *d++ = toByte(g);
                *d++ = toByte(b);
            }
            if (in.alpha)
                *d++ = toByte(planes[size_t(in.used - 1)].at(x));
        }
    }
    if (image.icc_profile_buf && image.icc_profile_len > 0 && !gray && !in.cmyk) {
        const QColorSpace space = colourSpaceFromProfile(QByteArray(
            reinterpret_cast<const char *>(image.icc_profile_buf), qsizetype(image.icc_profile_len)));
        if (space.isValid())
            out.setColorSpace(space);
    }
    return { out, {} };
}

} // namespace

bool isJpeg2000(const QByteArray &head)
{
    return formatOf(head).has_value();
}

QSize jpeg2000Size(const QByteArray &data)
{
    // From the markers when they can be walked: the decoder's header reading would first set up
    // every tile the header claims.
    if (const TileCount tiles = countTiles(data); tiles.size.isValid())
        return tiles.size;
    HeaderRead r;
    readHeaders(data, r);
    if (!r.image)
        return {};
    const qint64 w = widthOf(*r.image);
    const qint64 h = heightOf(*r.image);
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
        return {};
    return QSize(int(w), int(h));
}

DecodedPicture readJpeg2000(const QByteArray &data, qint64 maxPixels, int reduceLevel)
{
    // Missing tiles would decode as made-up pixels, and a few bytes can claim thousands of them.
    if (const TileCount tiles = countTiles(data); tiles.expected > 0 && tiles.present < tiles.expected)
        return { QImage(),
                 endsEarly(data) ? truncated
                                 : QStringLiteral("the JPEG 2000 file holds %1 of its %2 tiles")
                                       .arg(tiles.present)
                                       .arg(tiles.expected) };
    HeaderRead r;
    readHeaders(data, r);
    if (!r.image)
        return { QImage(), r.codec && endsEarly(data) ? truncated : r.error };
    const opj_image_t &header = *r.image;
    // The bound is on the full size, so that a preview and a full read agree on what opens.
    if (QString error = pixelBoundError(widthOf(header), heightOf(header), maxPixels); !error.isEmpty())
        return { QImage(), error };
    if (const Interpretation in = interpret(header); !in.error.isEmpty())
        return { QImage(), in.error };
    // The decoder keeps every component at four bytes a sample, though at most five are used: a small
    // file with hundreds of components would otherwise take gigabytes.
    if (qint64(header.numcomps) * widthOf(header) * heightOf(header) > 5 * maxPixels)
        return { QImage(),
                 QStringLiteral("the JPEG 2000 picture has %1 components, more than Lustrava reads at "
                                "this size")
                     .arg(header.numcomps) };

    const int reduction = std::clamp(reduceLevel, 0, reductionLimit(r.codec.get()));
    // The decoder keeps four bytes a sample of every component; the picture and its conversion to
    // the result layout take eight bytes a pixel besides.
    const QSize decoded = gridSize(header, reduction);
    if (const QString error
        = decodeBudgetError(decoded.width(), decoded.height(), 4 * qint64(header.numcomps) + 8, data.size());
        !error.isEmpty())
        return { QImage(), error };
    if (reduction > 0 && !opj_set_decoded_resolution_factor(r.codec.get(), OPJ_UINT32(reduction)))
        return { QImage(),
                 withDetail(QStringLiteral("the JPEG 2000 decoder refused the reduction"), r.messages) };
    if (!opj_decode(r.codec.get(), r.stream.get(), r.image.get())
        || !opj_end_decompress(r.codec.get(), r.stream.get()))
        return { QImage(),
                 endsEarly(data)
                     ? truncated
                     : withDetail(QStringLiteral("the JPEG 2000 data is corrupt or truncated"), r.messages) };

    // Palette and channel-definition boxes are applied at decoding, so look at the components again.
    const Interpretation in = interpret(*r.image);
    if (!in.error.isEmpty())
        return { QImage(), in.error };
    return toPicture(*r.image, in, reduction);
}

} // namespace lustrava

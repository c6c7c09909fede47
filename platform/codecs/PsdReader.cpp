/*
 * Reads the merged image of a Photoshop document from memory, walking its sections strictly in
 * file order: header, colour mode data, resources, layer section, image data. One Reader carries
 * the position from step to step, and each step stores what it learns in a Document. From that,
 * layoutOf decides how the channels become pixels, and ChannelRows hands out one row per channel
 * for convertRow to merge into a scanline. The first error text ends the walk and comes back with
 * a null image. The input bytes and the Document must outlive the row reader and the layout, which
 * keep pointers or references into them.
 */
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/Psd.h"
#include "platform/codecs/PsdPixels.h"
#include "platform/codecs/ReadBudget.h"

#include <QColorSpace>
#include <QtNumeric>

#include <vector>

namespace lustrava {
namespace {

using namespace psd;

// Sizes the per-channel row counters in ChannelRows as well; readHeader refuses larger counts.
constexpr int maxChannels = 56;

QString truncatedError()
{
    return QStringLiteral("the Photoshop file ends before its picture does");
}

QString noMergedImageError()
{
    return QStringLiteral("the Photoshop file has no merged image");
}

QString corruptImageError()
{
    return QStringLiteral("the Photoshop file's image data is corrupt");
}

// Packs four characters with the first in the highest byte, matching what Reader::u32 yields, so
// "8BIM" becomes 0x3842494D. The parameter type accepts only four characters plus the terminator.
constexpr quint32 fourCC(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | uchar(s[3]);
}

// Big-endian reads that never pass the end: a read beyond it marks the reader short and yields 0.
class Reader
{
public:
    Reader(const uchar *data, qint64 size) : m_data(data), m_size(size) { }
    explicit Reader(const QByteArray &bytes)
        : Reader(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size())
    { }

    qint64 left() const { return m_size - m_pos; }
    // The comparison is unsigned, so a huge length from the file cannot turn negative and pass.
    // left() is never below zero because skip never moves beyond the end.
    bool has(quint64 n) const { return n <= quint64(left()); }
    bool isShort() const { return m_short; }
    const uchar *here() const { return m_data + m_pos; }

    bool skip(quint64 n)
    {
        // A skip that does not fit moves to the end, so later reads of one byte or more fail too
        // and loops that test left() stop.
        if (!has(n)) {
            m_short = true;
            m_pos = m_size;
            return false;
        }
        m_pos += qint64(n);
        return true;
    }

    quint64 read(int bytes)
    {
        if (!skip(quint64(bytes)))
            return 0;
        quint64 value = 0;
        // skip has already moved past the value, so the loop starts that many bytes back. The
        // bytes 01 02 give 1 * 256 + 2 = 258. Up to eight bytes fit.
        for (const uchar *p = m_data + m_pos - bytes; p < m_data + m_pos; ++p)
            value = value << 8 | *p;
        return value;
    }
    quint32 u8() { return quint32(read(1)); }
    quint32 u16() { return quint32(read(2)); }
    quint32 u32() { return quint32(read(4)); }

    // The part of the data that the next n bytes make, skipped over here.
    Reader take(quint64 n)
    {
        // The part is made before the skip moves the position. When n bytes are not there, the
        // part is empty and this reader becomes short, so callers that must tell the two apart
        // check has() first.
        Reader part(here(), has(n) ? qint64(n) : 0);
        skip(n);
        return part;
    }

private:
    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    bool m_short = false;
};

struct Document
{
    int version = 1; // 2 for the large document format
    int channels = 0;
    qint64 width = 0;
    qint64 height = 0;
    int depth = 0;
    int mode = 0;
    QByteArray palette;
    QByteArray icc;
    int transparentIndex = -1;
    bool realMergedData = true;
    double dotsPerInchX = 0;
    double dotsPerInchY = 0;
    // Stays 0 when no count can be read, which layoutOf treats as transparency without white
    // blending.
    int layerCount = 0; // negative: the first extra channel is the merged image's transparency

    // Width of the length fields that grow in the large format: the layer section's size and the
    // layer info's size.
    int lengthBytes() const { return version == 2 ? 8 : 4; }
};

QString checkModeAndDepth(const Document &doc)
{
    switch (doc.mode) {
    case Bitmap:
        if (doc.depth != 1)
            return QStringLiteral("the Photoshop file's header is corrupt (a bitmap of depth %1)")
                .arg(doc.depth);
        break;
    case Indexed:
        if (doc.depth != 8)
            return QStringLiteral("the Photoshop file's header is corrupt (indexed colour of depth %1)")
                .arg(doc.depth);
        break;
    case Grayscale:
    case Duotone:
    case Rgb:
    case Cmyk:
    case Lab:
        // Depth 32 passes for grayscale, duotone and RGB, but is refused here for CMYK and Lab
        // before the general depth test would let it through.
        if (doc.depth == 32 && (doc.mode == Cmyk || doc.mode == Lab))
            return QStringLiteral("Lustrava does not read 32-bit Photoshop pictures in %1 mode")
                .arg(doc.mode == Cmyk ? QStringLiteral("CMYK") : QStringLiteral("Lab"));
        if (doc.depth != 8 && doc.depth != 16 && doc.depth != 32)
            return QStringLiteral("the Photoshop file's header is corrupt (depth %1)").arg(doc.depth);
        break;
    case Multichannel:
        // Its channels are inks without a stated colour: no picture can be made of them for sure.
        return QStringLiteral("Lustrava does not read Photoshop files in multichannel mode");
    default:
        return QStringLiteral("the Photoshop file's colour mode (%1) is unknown").arg(doc.mode);
    }
    // Reached only for known modes. Ensures that every colour channel exists in the file; channels
    // beyond them are left for layoutOf to judge.
    if (doc.channels < colourChannels(doc.mode))
        return QStringLiteral("the Photoshop file has %1 channels, too few for its colour mode")
            .arg(doc.channels);
    return {};
}

QString readHeader(Reader &in, Document &doc, qint64 maxPixels)
{
    // Passes the signature that isPsd has checked; the later skip passes six reserved bytes.
    // Height comes before width in the file.
    in.skip(4);
    doc.version = int(in.u16());
    in.skip(6);
    doc.channels = int(in.u16());
    doc.height = in.u32();
    doc.width = in.u32();
    doc.depth = int(in.u16());
    doc.mode = int(in.u16());
    // Tested before any value is judged, because fields past the end read as 0 and would otherwise
    // be reported as a corrupt header.
    if (in.isShort())
        return truncatedError();
    if (doc.channels < 1 || doc.channels > maxChannels)
        return QStringLiteral("the Photoshop file's header is corrupt (%1 channels)").arg(doc.channels);
    if (const QString error = pixelBoundError(doc.width, doc.height, maxPixels); !error.isEmpty())
        return error;
    return checkModeAndDepth(doc);
}

QString readColourModeData(Reader &in, Document &doc)
{
    const quint32 size = in.u32();
    if (in.isShort() || !in.has(size))
        return truncatedError();
    // Taking the whole block moves past it in every mode, even though just indexed pictures use
    // its content.
    Reader data = in.take(size);
    if (doc.mode == Indexed) {
        // A table needs 256 entries in each of three planes, 3 * 256 = 768 bytes; anything after
        // them is ignored.
        if (size < 768)
            return QStringLiteral("the indexed Photoshop file has no colour table");
        doc.palette = QByteArray(reinterpret_cast<const char *>(data.here()), 768);
    }
    return {};
}

// Takes the body by value and sees this one resource only, so a malformed entry cannot read into
// its neighbour or shift the caller's position.
void useResource(quint32 id, Reader body, Document &doc)
{
    switch (id) {
    case 1005: { // resolution, 16.16 fixed-point pixels per inch
        // The stored 0x00480000 divided by 65536 is 72. The four bytes skipped between the two
        // values are unit fields.
        doc.dotsPerInchX = body.u32() / 65536.0;
        body.skip(4);
        doc.dotsPerInchY = body.u32() / 65536.0;
        // A cut-off entry clears both values, so attachMetadata never sets one axis alone.
        if (body.isShort())
            doc.dotsPerInchX = doc.dotsPerInchY = 0;
        break;
    }
    case 1039: // ICC profile
        doc.icc = QByteArray(reinterpret_cast<const char *>(body.here()), body.left());
        break;
    case 1047: { // transparent palette entry
        const quint32 index = body.u16();
        // Only 256 palette entries exist; a larger index is ignored and the field keeps -1,
        // meaning none.
        if (!body.isShort() && index < 256)
            doc.transparentIndex = int(index);
        break;
    }
    case 1057: { // version information; its flag says whether the merged image is real
        body.skip(4);
        const quint32 hasRealMergedData = body.u8();
        if (!body.isShort())
            doc.realMergedData = hasRealMergedData != 0;
        break;
    }
    default:
        break;
    }
}

QString readResources(Reader &in, Document &doc)
{
    const quint32 size = in.u32();
    if (in.isShort() || !in.has(size))
        return truncatedError();
    Reader block = in.take(size);
    // The resources are optional extras: a damaged entry ends the walk, not the reading.
    while (block.left() >= 12) {
        // The loop's 12 bytes are the smallest possible entry: signature 4, id 2, empty padded
        // name 2, length 4.
        const quint32 signature = block.u32();
        if (signature != fourCC("8BIM") && signature != fourCC("MeSa") && signature != fourCC("PHUT")
            && signature != fourCC("AgHg") && signature != fourCC("DCSR"))
            break;
        const quint32 id = block.u16();
        const quint32 nameLength = block.u8();
        // An empty name skips 1 byte, making 2 with the length byte; a name of 3 skips 3, making
        // 4; a name of 4 skips 5, making 6.
        block.skip(nameLength + (nameLength + 1) % 2); // the name with its length byte is padded to even
        const quint32 length = block.u32();
        if (block.isShort() || !block.has(length))
            break;
        useResource(id, block.take(length), doc);
        // Data of odd length is followed by a padding byte that the length does not count; without
        // this skip the next signature would be read one byte early.
        if (length % 2)
            block.skip(1);
    }
    return {};
}

// Best effort: the sign of the layer count tells whether the extra channels hold transparency.
void readLayerCount(Reader section, Document &doc)
{
    // Failures in here are not reported: the count then keeps its default, and the caller's own
    // reader has already moved past the section.
    const quint64 infoLength = section.read(doc.lengthBytes());
    if (section.isShort())
        return;
    if (infoLength >= 2) {
        // The cast restores the sign: 0xFFFF becomes -1, meaning one layer and a first extra
        // channel that holds transparency.
        doc.layerCount = qint16(section.u16());
        return;
    }
    // 16-bit documents keep their layers in a tagged block after the global layer mask.
    section.skip(section.u32());
    // The cap of 64 bounds the search, and 12 bytes are the least a block needs: signature, key
    // and a four-byte length.
    for (int blocks = 0; blocks < 64 && section.left() >= 12; ++blocks) {
        const quint32 signature = section.u32();
        if (signature != fourCC("8BIM") && signature != fourCC("8B64"))
            return;
        const quint32 key = section.u32();
        const bool layers = key == fourCC("Lr16") || key == fourCC("Lr32") || key == fourCC("Layr");
        // In the large format these keys carry eight-byte lengths and the rest keep four. A key
        // given the wrong width would throw off every block after it.
        const bool wideLength = doc.version == 2
            && (layers || key == fourCC("LMsk") || key == fourCC("Mt16") || key == fourCC("Mt32")
                || key == fourCC("Mtrn") || key == fourCC("Alph") || key == fourCC("FMsk")
                || key == fourCC("lnk2") || key == fourCC("FEid") || key == fourCC("FXid")
                || key == fourCC("PxSD"));
        const quint64 length = section.read(wideLength ? 8 : 4);
        if (section.isShort())
            return;
        if (layers) {
            if (length >= 2)
                doc.layerCount = qint16(section.u16());
            return;
        }
        // A length beyond the section moves to its end, so the loop condition ends the search.
        section.skip(length);
    }
}

QString readLayerSection(Reader &in, Document &doc)
{
    // The size is checked against the file before the section is cut out, so the image data that
    // follows is always found by this size and not by how far the layer search got.
    const quint64 size = in.read(doc.lengthBytes());
    if (in.isShort() || !in.has(size))
        return truncatedError();
    readLayerCount(in.take(size), doc);
    return {};
}

// The rows of the merged image's channels, which are stored one channel after another.
class ChannelRows
{
public:
    ChannelRows(const Document &doc, int channelsRead) : m_doc(doc), m_read(channelsRead)
    {
        m_rowBytes = psd::rowBytes(doc.depth, doc.width);
    }

    QString start(Reader &in, int compression)
    {
        m_compression = compression;
        if (compression == 0) {
            // Only the channels that will be read must be present, so missing later ones do no
            // harm. A product too large for 64 bits counts as truncated, since no file could hold
            // it.
            qint64 planeBytes = 0;
            qint64 needed = 0;
            if (qMulOverflow(m_rowBytes, m_doc.height, &planeBytes)
                || qMulOverflow(planeBytes, qint64(m_read), &needed) || !in.has(quint64(needed)))
                return truncatedError();
            m_data = in.here();
            return {};
        }
        if (compression == 1)
            return startPackBits(in);
        if (compression == 2 || compression == 3)
            return QStringLiteral("the Photoshop file's merged image uses ZIP compression, which Lustrava "
                                  "does not read");
        return QStringLiteral("the Photoshop file's image data is corrupt (compression %1)").arg(compression);
    }

    // The next row of channel c; rows of a channel must be asked for in order. Null when corrupt.
    const uchar *next(int c)
    {
        // Raw rows are found by position: with a height of 50 and 100-byte rows, row 2 of channel
        // 1 starts at (50 + 2) * 100 = 5200.
        const qint64 y = m_rowsDone[c]++;
        if (m_compression == 0)
            return m_data + (qint64(c) * m_doc.height + y) * m_rowBytes;
        const qint64 count = countAt(qint64(c) * m_doc.height + y);
        // Each channel has its own scratch row, so the rows of all channels stay valid together
        // until the same channel is asked again.
        uchar *row = m_scratch.data() + c * m_rowBytes;
        if (!unpackBits(m_data + m_offsets[c], count, row, m_rowBytes))
            return nullptr;
        // Packed rows vary in size, so the start of a row is known only by adding up the counts
        // before it; this is why a channel's rows must come in order.
        m_offsets[c] += count;
        return row;
    }

private:
    QString startPackBits(Reader &in)
    {
        // A table of every row's byte count, channel by channel, comes before the rows.
        m_countBytes = m_doc.version == 2 ? 4 : 2;
        // The table covers all channels of the file, not just those read. With 4 channels, a
        // height of 50 and two-byte counts it takes 400 bytes, and the packed rows start after
        // that.
        const qint64 entries = qint64(m_doc.channels) * m_doc.height;
        if (!in.has(quint64(entries) * m_countBytes))
            return truncatedError();
        m_counts = in.here();
        in.skip(quint64(entries) * m_countBytes);
        m_data = in.here();
        m_offsets.assign(size_t(m_read), 0);
        qint64 total = 0;
        for (int c = 0; c < m_read; ++c) {
            // A channel starts where the counts of all earlier channels end, so counts of 30 and
            // 20 bytes in channel 0 put channel 1 at offset 50.
            m_offsets[size_t(c)] = total;
            for (qint64 y = 0; y < m_doc.height; ++y)
                total += countAt(qint64(c) * m_doc.height + y);
        }
        if (total == 0)
            return noMergedImageError();
        // One check of the sum covers every row of the channels read, so next can use the offsets
        // without testing the input's end again.
        if (!in.has(quint64(total)))
            return truncatedError();
        m_scratch.resize(size_t(m_read * m_rowBytes));
        return {};
    }

    qint64 countAt(qint64 entry) const
    {
        const uchar *p = m_counts + entry * m_countBytes;
        qint64 value = 0;
        for (int i = 0; i < m_countBytes; ++i)
            value = value << 8 | p[i];
        return value;
    }

    const Document &m_doc;
    int m_read;
    qint64 m_rowBytes = 0;
    int m_compression = 0;
    int m_countBytes = 2;
    const uchar *m_counts = nullptr;
    const uchar *m_data = nullptr;
    std::vector<qint64> m_offsets;
    std::vector<uchar> m_scratch;
    qint64 m_rowsDone[maxChannels] = {};
};

PixelLayout layoutOf(const Document &doc)
{
    PixelLayout layout;
    layout.mode = doc.mode;
    layout.depth = doc.depth;
    layout.width = doc.width;
    // Points into doc's own array, so the document must neither go away nor change its palette
    // while the layout is in use.
    layout.palette = reinterpret_cast<const uchar *>(doc.palette.constData());
    layout.transparentIndex = doc.mode == Indexed ? doc.transparentIndex : -1;
    const bool extraChannel = doc.channels > colourChannels(doc.mode);
    // For RGB with a fourth channel, a count of -3 gives alpha with white blending to undo, 0
    // gives plain alpha, and 3 gives neither.
    if (doc.mode != Indexed && doc.mode != Bitmap && extraChannel) {
        // A positive layer count means the extra channels are saved selections, not transparency.
        layout.alpha = doc.layerCount <= 0;
        layout.matted = doc.layerCount < 0;
    }
    return layout;
}

void attachMetadata(const Document &doc, QImage &image)
{
    // A CMYK profile would not describe the RGB that the simple conversion makes.
    // CMYK and Lab are converted by formula, 32-bit light is encoded as sRGB: a profile of the
    // document would not describe the result.
    if (!doc.icc.isEmpty() && doc.mode != Cmyk && doc.mode != Lab && doc.depth != 32) {
        const QColorSpace space = colourSpaceFromProfile(doc.icc);
        if (space.isValid())
            image.setColorSpace(space);
    }
    // Both axes must be positive. An inch is 0.0254 m, so 72 dots per inch become 2834.6, rounded
    // to 2835 per metre.
    if (doc.dotsPerInchX > 0 && doc.dotsPerInchY > 0) {
        image.setDotsPerMeterX(qRound(doc.dotsPerInchX / 0.0254));
        image.setDotsPerMeterY(qRound(doc.dotsPerInchY / 0.0254));
    }
}

DecodedPicture refuse(const QString &error)
{
    return { QImage(), error };
}

} // namespace

bool isPsd(const QByteArray &head)
{
    if (head.size() < 6 || !head.startsWith("8BPS"))
        return false;
    // The version is a big-endian 16-bit number, which the size test above makes readable; 1 is
    // PSD and 2 is PSB.
    const int version = uchar(head[4]) << 8 | uchar(head[5]);
    return version == 1 || version == 2;
}

DecodedPicture readPsd(const QByteArray &data, qint64 maxPixels)
{
    if (!isPsd(data))
        return refuse(data.isEmpty() ? QStringLiteral("the file is empty")
                                     : QStringLiteral("the file is not a Photoshop file"));
    Reader in(data);
    Document doc;
    // Each step starts where the one before left the reader, so their order is the file's order,
    // and a step runs only if all earlier ones succeeded.
    QString error = readHeader(in, doc, maxPixels);
    if (error.isEmpty())
        error = readColourModeData(in, doc);
    if (error.isEmpty())
        error = readResources(in, doc);
    if (error.isEmpty())
        error = readLayerSection(in, doc);
    if (!error.isEmpty())
        return refuse(error);

    // Layered files saved without compatibility may leave the merged image out; when the image data
    // is there it is read, whatever the version flag says (other readers show it too).
    if (in.left() == 0)
        return refuse(noMergedImageError());
    // A single leftover byte is reported as truncated, whereas nothing at all, before or after
    // this field, means that there is no merged image.
    const int compression = int(in.u16());
    if (in.isShort())
        return refuse(truncatedError());
    if (in.left() == 0)
        return refuse(noMergedImageError());

    const PixelLayout layout = layoutOf(doc);
    const int channels = channelsRead(layout);
    ChannelRows rows(doc, channels);
    // Runs before the image is allocated, so data too short for the stated size is refused without
    // reserving memory for its pixels.
    if (error = rows.start(in, compression); !error.isEmpty())
        return refuse(error);

    // The decoded picture, then its conversion to the result layout.
    const QImage::Format format = outputFormat(layout);
    // Bytes of the result pixel plus four for the conversion: RGB888 counts as 3 + 4 = 7, RGBA64
    // as 8 + 4 = 12.
    const qint64 perPixel = QImage::toPixelFormat(format).bitsPerPixel() / 8 + 4;
    if (error = decodeBudgetError(doc.width, doc.height, perPixel, data.size()); !error.isEmpty())
        return refuse(error);
    QImage image(int(doc.width), int(doc.height), format);
    if (image.isNull())
        return refuse(outOfMemoryError(doc.width, doc.height));
    std::vector<const uchar *> channelRows(static_cast<size_t>(channels));
    for (int y = 0; y < image.height(); ++y) {
        for (int c = 0; c < channels; ++c) {
            // Every channel advances by one row per scanline, which keeps the order that next
            // needs. One bad row refuses the whole picture instead of returning a partial one.
            channelRows[size_t(c)] = rows.next(c);
            if (!channelRows[size_t(c)])
                return refuse(corruptImageError());
        }
        convertRow(layout, channelRows.data(), image.scanLine(y));
    }
    attachMetadata(doc, image);
    return { image, {} };
}

} // namespace lustrava

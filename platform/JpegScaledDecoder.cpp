#include "JpegScaledDecoder.h"

#include "BandConversion.h"

#include "platform/Bitmap.h"
#include "platform/Parallel.h"
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/ReadBudget.h"

#include <QColorSpace>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace lustrava::JpegScaledDecoder {

namespace {

int bigEndian16(const uchar *p)
{
    return (p[0] << 8) | p[1];
}

// libjpeg reports through longjmp; the stages below keep only trivially destructible locals.
enum class Stage { Headers, Input, Rows, Finish };

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Stage stage;
    bool damaged;
    bool ranOut; // the data ended where libjpeg wanted more
};

// Warnings that mean pixels are missing or made up; the others (an unknown JFIF version, stray bytes
// before a marker, an odd progression of scans) leave the picture whole. Running out of data while
// the rows are decoded is not damage by itself: the entropy decoder reads ahead, so a file that
// lacks only its end marker runs out too; missing bits show as a marker hit inside the data.
bool isDamage(int code, Stage stage)
{
    if (stage == Stage::Finish)
        return false; // every pixel is out
    if (code == JWRN_JPEG_EOF)
        return stage != Stage::Rows;
    return code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC;
}

void errorExit(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    if (level >= 0)
        return;
    if (info->err->msg_code == JWRN_JPEG_EOF)
        manager->ranOut = true;
    if (isDamage(info->err->msg_code, manager->stage)) {
        // No point decoding on: the result would be filled with made-up pixels.
        info->err->format_message(info, manager->message);
        manager->damaged = true;
        std::longjmp(manager->jump, 1);
    }
}

void outputMessage(j_common_ptr) { }

struct Session
{
    jpeg_decompress_struct info;
    ErrorManager errors;

    Session()
    {
        std::memset(&info, 0, sizeof info);
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = errorExit;
        errors.base.emit_message = emitMessage;
        errors.base.output_message = outputMessage;
        errors.message[0] = 0;
        errors.stage = Stage::Headers;
        errors.damaged = false;
        errors.ranOut = false;
        jpeg_create_decompress(&info);
        // Saved markers and tables stay within the budget too.
        info.mem->max_memory_to_use = long(decodeBudgetBytes);
    }
    ~Session() { jpeg_destroy_decompress(&info); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

bool readHeaderStage(Session &s, const QByteArray &data)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char *>(data.constData()),
                 (unsigned long)data.size());
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&s.info, TRUE);
    return true;
}

bool readIccStage(Session &s, JOCTET **profile, unsigned int *length)
{
    if (setjmp(s.errors.jump))
        return false;
    return jpeg_read_icc_profile(&s.info, profile, length);
}

bool startStage(Session &s, int scale)
{
    if (setjmp(s.errors.jump))
        return false;
    s.info.scale_num = scale;
    s.info.scale_denom = 8;
    s.errors.stage = Stage::Input; // a file of several scans is read whole here
    jpeg_start_decompress(&s.info);
    s.errors.stage = Stage::Rows;
    return true;
}

QString failure(const Session &s)
{
    const QString detail = QString::fromLatin1(s.errors.message);
    if (s.errors.damaged && s.errors.ranOut)
        return QStringLiteral("the JPEG file ends before its picture does");
    if (s.errors.damaged)
        return QStringLiteral("the JPEG picture data is damaged (%1)").arg(detail);
    return detail.isEmpty() ? QStringLiteral("the JPEG file could not be read")
                            : QStringLiteral("the JPEG file could not be read (%1)").arg(detail);
}

// Rows [first, end) of the output; the rows above are skipped, which still reads their entropy data
// but spares their transforms, upsampling and colour conversion. The last rows finish the file.
bool rowsStage(Session &s, uchar *bits, qsizetype bytesPerLine, JDIMENSION first, JDIMENSION end)
{
    if (setjmp(s.errors.jump))
        return s.errors.stage == Stage::Finish; // what follows the last row cannot spoil it
    if (first > 0 && jpeg_skip_scanlines(&s.info, first) != first)
        return false;
    while (s.info.output_scanline < end) {
        JSAMPROW row = bits + qsizetype(s.info.output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(&s.info, &row, 1) != 1)
            return false;
    }
    if (end < s.info.output_height)
        return true;
    s.errors.stage = Stage::Finish;
    jpeg_finish_decompress(&s.info);
    return true;
}

// A file of one scan decodes on several threads, each part by a session of its own that skips the
// rows above it. Skipping costs about this share of decoding a row (the entropy decoding), so the
// parts below are made shorter to finish together.
constexpr double skipCost = 0.45;

std::vector<JDIMENSION> partEdges(JDIMENSION height, int parts)
{
    const double each = skipCost / (1 - std::pow(1 - skipCost, parts));
    std::vector<JDIMENSION> edges { 0 };
    double at = 0;
    for (int i = 1; i < parts; ++i) {
        at = at * (1 - skipCost) + each;
        edges.push_back(std::min(height, JDIMENSION(std::lround(at * height))));
    }
    edges.push_back(height);
    return edges;
}

int partsFor(const jpeg_decompress_struct &info)
{
    // A file of several scans is decoded whole into coefficients before its first row, once per session.
    constexpr JDIMENSION fewestRowsEach = 512;
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))
        || QThreadPool::globalInstance()->contains(QThread::currentThread()))
        return 1;
    return std::clamp(int(info.output_height / fewestRowsEach), 1, std::min(4, parallelism()));
}

// A session of its own for a part, set up as the first one was.
bool startLike(Session &part, const Session &first, const QByteArray &data, int scale)
{
    part.info.mem->max_memory_to_use = first.info.mem->max_memory_to_use;
    if (!readHeaderStage(part, data))
        return false;
    part.info.out_color_space = first.info.out_color_space;
    return startStage(part, scale);
}

// Decodes every row into bits; the failure of the first part that failed, in row order, if any.
bool allRows(Session &s, const QByteArray &data, int scale, uchar *bits, qsizetype bytesPerLine, QString *why)
{
    const int parts = partsFor(s.info);
    const std::vector<JDIMENSION> edges = partEdges(s.info.output_height, parts);
    std::vector<QString> failures(static_cast<size_t>(parts));
    parallelRows(
        parts,
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                std::optional<Session> own;
                if (i > 0)
                    own.emplace();
                Session &part = own ? *own : s;
                if ((own && !startLike(part, s, data, scale))
                    || !rowsStage(part, bits, bytesPerLine, edges[size_t(i)], edges[size_t(i) + 1]))
                    failures[size_t(i)] = failure(part);
            }
        },
        1);
    for (const QString &f : failures)
        if (!f.isEmpty()) {
            *why = f;
            return false;
        }
    return true;
}

int scaleFor(QSize stored, QSize atLeast)
{
    if (!atLeast.isValid() || atLeast.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        const qint64 w = (qint64(stored.width()) * m + 7) / 8, h = (qint64(stored.height()) * m + 7) / 8;
        if (w >= atLeast.width() && h >= atLeast.height())
            return m;
    }
    return 8;
}

// CMYK as Adobe's software stores it is inverted (255: no ink); plain CMYK is not.
void cmykToRgb(QImage &image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *p = image.scanLine(y);
        auto *out = reinterpret_cast<QRgb *>(p);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            int c = p[0], m = p[1], ye = p[2], k = p[3];
            if (!inverted)
                c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            out[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
        }
    }
}

} // namespace

bool isJpeg(const QByteArray &head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xff && uchar(head[1]) == 0xd8 && uchar(head[2]) == 0xff;
}

int exifOrientation(const uchar *data, qsizetype size)
{
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const uchar *tiff = data + 6;
    const qsizetype length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](qsizetype at) {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](qsizetype at) {
        return little ? quint32(u16(at)) | (quint32(u16(at + 2)) << 16)
                      : (quint32(u16(at)) << 16) | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    // The first directory describes the picture itself (the next one a thumbnail).
    const qsizetype directory = u32(4);
    if (directory < 8 || directory + 2 > length)
        return 1;
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (entry + 12 > length)
            break;
        if (u16(entry) != 0x0112)
            continue;
        const int type = u16(entry + 2);
        const quint32 count = u32(entry + 4);
        // The first value counts; some writers give a short a count of 2 (both fit in the entry).
        const bool inEntry = (type == 3 && count >= 1 && count <= 2) || (type == 4 && count == 1);
        const int value = !inEntry ? 0 : type == 3 ? u16(entry + 8) : int(u32(entry + 8));
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

Header readHeader(const QByteArray &data, bool *needMore)
{
    Header header;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (needMore)
        *needMore = false;
    if (!isJpeg(data))
        return header;
    qsizetype at = 2;
    while (true) {
        while (at < size && p[at] == 0xff && at + 1 < size && p[at + 1] == 0xff)
            ++at; // fill bytes
        if (at + 4 > size)
            break;
        if (p[at] != 0xff)
            return header;
        const int marker = p[at + 1];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return header; // picture data or the end before any frame header
        const int length = bigEndian16(p + at + 2);
        if (length < 2)
            return header;
        if (at + 2 + length > size)
            break;
        const uchar *segment = p + at + 4;
        const bool frame
            = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (marker == 0xe1 && header.orientation == 1)
            header.orientation = exifOrientation(segment, length - 2);
        if (frame) {
            if (length < 8)
                return header;
            header.storedSize = QSize(bigEndian16(segment + 3), bigEndian16(segment + 1));
            return header;
        }
        at += 2 + length;
    }
    if (needMore)
        *needMore = true;
    return header;
}

DecodedPicture decode(const QByteArray &data, qint64 maxPixels, QSize atLeast)
{
    if (!isJpeg(data))
        return { {}, QStringLiteral("the data is not a JPEG file") };
    Session s;
    if (!readHeaderStage(s, data))
        return { {}, failure(s) };
    if (const QString refusal = pixelBoundError(s.info.image_width, s.info.image_height, maxPixels);
        !refusal.isEmpty())
        return { {}, refusal };

    int orientation = 1;
    for (jpeg_saved_marker_ptr m = s.info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && orientation == 1)
            orientation = exifOrientation(m->data, m->data_length);
    }
    QColorSpace space;
    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (readIccStage(s, &profile, &profileLength) && profile) {
        space
            = colourSpaceFromProfile(QByteArray(reinterpret_cast<const char *>(profile), int(profileLength)));
        std::free(profile);
    }

    const QSize stored(int(s.info.image_width), int(s.info.image_height));
    const bool swaps = orientation >= 5;
    const int scale = scaleFor(stored, swaps ? atLeast.transposed() : atLeast);
    // The decoded picture (colour is decoded in the result layout; grey needs a copy) and,
    // when turned, the turned copy; libjpeg itself (a progressive file's coefficients) gets what the
    // budget leaves.
    const qint64 outWidth = (qint64(stored.width()) * scale + 7) / 8;
    const qint64 outHeight = (qint64(stored.height()) * scale + 7) / 8;
    const bool grey = s.info.jpeg_color_space == JCS_GRAYSCALE;
    const qint64 perPixel = (grey ? 5 : 4) + (orientation == 1 ? 0 : grey ? 1 : 4);
    if (const QString refusal = decodeBudgetError(outWidth, outHeight, perPixel, data.size());
        !refusal.isEmpty())
        return { {}, refusal };
    s.info.mem->max_memory_to_use = long(decodeBudgetBytes - perPixel * outWidth * outHeight - data.size());
    // Opaque colour is already in the result layout (premultiplied RGBA with alpha 255), so nothing
    // converts or copies it afterwards.
    QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
    bool cmyk = false;
    switch (s.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s.info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        s.info.out_color_space = JCS_CMYK;
        format = QImage::Format_RGB32;
        cmyk = true;
        break;
    default:
        s.info.out_color_space = JCS_EXT_RGBA; // alpha filled with 255
        break;
    }
    if (!startStage(s, scale)) {
        if (s.errors.base.msg_code == JERR_NO_BACKING_STORE || s.errors.base.msg_code == JERR_OUT_OF_MEMORY)
            return { {}, decodeBudgetError(outWidth, outHeight, decodeBudgetBytes) };
        return { {}, failure(s) };
    }
    // Every byte is written below, front to back, once: small pages (see allocateResultImage).
    QImage image = format == QImage::Format_RGBA8888_Premultiplied
        ? allocateResultImage(int(s.info.output_width), int(s.info.output_height), Contents::Uninitialized,
                              Pages::Small)
        : QImage(int(s.info.output_width), int(s.info.output_height), format);
    if (image.isNull())
        return { {}, outOfMemoryError(s.info.output_width, s.info.output_height) };
    if (QString why; !allRows(s, data, scale, image.bits(), image.bytesPerLine(), &why))
        return { {}, why };
    if (cmyk) {
        cmykToRgb(image, s.info.saw_Adobe_marker);
        space = {}; // a CMYK profile does not describe the converted pixels
    }
    if (format != QImage::Format_Grayscale8) // grey profiles are not converted here; the grey stays as stored
        image.setColorSpace(space);
    image = BandConversion::upright(image, orientation);
    if (image.isNull())
        return { {}, outOfMemoryError(stored.width(), stored.height()) };
    return { image, {} };
}

} // namespace lustrava::JpegScaledDecoder

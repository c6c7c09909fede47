/*
 * Decodes PNG data held in memory into premultiplied RGBA, with libpng doing the parsing. readPng
 * owns a State that the callbacks reach through libpng's error pointer; decode fills it with
 * pixels, colour space and the reason for a failure. A libpng error jumps back into decode, which
 * then returns false, and readPng picks the message from what State recorded. Colour conversion
 * and premultiplication follow once libpng's structures are gone. isPng and pngSize look at the
 * leading bytes alone and need no decoder.
 */
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/Png.h"
#include "platform/codecs/ReadBudget.h"

#include "platform/BandConversion.h"

#include <QColorSpace>

#include <png.h>

#include <cmath>
#include <cstring>

namespace lustrava {

namespace {

const char signature[] = "\x89PNG\r\n\x1a\n";

// Lives in readPng's frame, outside the function that setjmp returns to, so its image and strings
// survive a jump and are destroyed normally.
struct State
{
    const QByteArray *data = nullptr;
    qsizetype at = 0;
    bool ranOut = false;
    // Separates damage that costs pixels from damage after them: once set, readPng accepts the
    // picture even if decode returns false.
    bool rowsDone = false;
    bool opaque = false; // no alpha channel and no tRNS: every pixel comes out opaque
    char message[200] = {};
    QImage image;
    QColorSpace space;
    qint64 maxPixels = 0;
    QString refusal; // set by our own checks, before libpng has an error of its own
};

State *stateOf(png_structp png)
{
    return static_cast<State *>(png_get_error_ptr(png));
}

void readBytes(png_structp png, png_bytep out, size_t length)
{
    State *s = stateOf(png);
    const qsizetype left = s->data->size() - s->at;
    // The request is checked before anything is copied. png_error does not return, so ranOut has
    // to be set first; readPng uses it to tell a cut-off file from a damaged one.
    if (qsizetype(length) > left) {
        s->ranOut = true;
        png_error(png, "the data ends");
    }
    std::memcpy(out, s->data->constData() + s->at, length);
    s->at += qsizetype(length);
}

// libpng's messages are kept for the reason; none reaches the terminal.
void onError(png_structp png, png_const_charp message)
{
    // Keeps the first message, cut to fit the buffer. libpng requires that an error handler not
    // return, hence the jump back to decode.
    State *s = stateOf(png);
    if (!s->message[0])
        std::snprintf(s->message, sizeof s->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

// Tries iCCP, then sRGB, then gAMA; an unusable profile falls through to the next. An invalid
// result means the pixels are taken as sRGB and readPng skips the conversion.
QColorSpace spaceOf(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
        const QColorSpace space
            = colourSpaceFromProfile(QByteArray(reinterpret_cast<const char *>(profile), length));
        if (space.isValid())
            return space;
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        return {};
    double gamma = 0;
    // A gamma within 0.01 of 0.45455 counts as sRGB. A stored 0.5 differs by about 0.045, so it
    // yields a curve with exponent 1 / 0.5 = 2.
    if (png_get_gAMA(png, info, &gamma) && gamma > 0 && std::abs(gamma - 0.45455) > 0.01)
        return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma,
                           float(1.0 / gamma));
    return {};
}

// Only plain values live across the jump: the state is reached through the pointer.
bool decode(png_structp png, png_infop info, State *s)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, nullptr, readBytes);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, png_alloc_size_t(ancillaryLimitBytes));
    png_set_chunk_cache_max(png, 64);
    // Text and EXIF are never inflated: they change nothing the picture shows.
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0eXIf\0sPLT\0hIST\0tIME\0pCAL\0sCAL\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each entry takes five bytes, a four-letter name and a zero. The literal's own terminator
    // makes 46 bytes for nine names, and the integer division drops the extra one.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (QString error = pixelBoundError(width, height, s->maxPixels); !error.isEmpty()) {
        s->refusal = error;
        return false;
    }
    if (QString error = decodeBudgetError(width, height, 4); !error.isEmpty()) {
        s->refusal = error;
        return false;
    }
    // Asked before the transforms below are requested, while type still describes the file and not
    // the expanded output.
    s->opaque = !(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds a fourth byte of 255 where no alpha exists. With the expansions above, every colour
    // type should now come out as four bytes per pixel, which the row size check below confirms
    // before any row is written into the image.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        s->refusal = QStringLiteral("the PNG file's pixel layout could not be read");
        return false;
    }
    s->space = spaceOf(png, info);
    s->image = allocateClearedPicture(int(width), int(height));
    if (s->image.isNull()) {
        s->refusal = outOfMemoryError(width, height);
        return false;
    }
    // An interlaced file takes seven passes over the same rows, each adding its own pixels to what
    // earlier passes left, so all passes must write into the same image.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, s->image.scanLine(int(y)), nullptr);
    s->rowsDone = true;
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool isPng(const QByteArray &head)
{
    return head.startsWith(QByteArray::fromRawData(signature, 8));
}

QSize pngSize(const QByteArray &head)
{
    // The 24 bytes are the signature (8), the chunk length (4), the chunk name at offset 12, and
    // width and height at 16 and 20.
    if (!isPng(head) || head.size() < 24 || head.mid(12, 4) != "IHDR")
        return {};
    const auto *p = reinterpret_cast<const uchar *>(head.constData()) + 16;
    const quint32 w = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    const quint32 h = quint32(p[4]) << 24 | quint32(p[5]) << 16 | quint32(p[6]) << 8 | p[7];
    // Zero is not a legal PNG dimension, and the upper bound keeps the casts to int from
    // overflowing.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
        return {};
    return QSize(int(w), int(h));
}

DecodedPicture readPng(const QByteArray &data, qint64 maxPixels)
{
    if (!isPng(data))
        return { {}, QStringLiteral("the file is not a PNG file") };
    State s;
    s.data = &data;
    s.maxPixels = maxPixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return { {}, QStringLiteral("the PNG decoder could not be started") };
    }
    const bool done = decode(png, info, &s);
    png_destroy_read_struct(&png, &info, nullptr);
    // What follows the last row (later chunks, the end marker) cannot spoil the picture.
    if (!done && !s.rowsDone) {
        // Our own refusals return from decode without a libpng error, so they are looked at first;
        // the stored libpng message is the last resort.
        if (!s.refusal.isEmpty())
            return { {}, s.refusal };
        if (s.ranOut)
            return { {}, QStringLiteral("the PNG file ends before its picture does") };
        const QString detail = QString::fromLatin1(s.message);
        return { {}, QStringLiteral("the PNG picture data is damaged (%1)").arg(detail) };
    }
    QImage image = std::move(s.image);
    image.reinterpretAsFormat(QImage::Format_RGBA8888);
    if (s.space.isValid()) {
        // The size is saved because a failed conversion leaves a null image, which could no longer
        // supply the numbers for the message.
        const QSize size = image.size();
        image.setColorSpace(s.space);
        BandConversion::convert(image, QColorSpace(QColorSpace::SRgb), QImage::Format_RGBA8888);
        if (image.isNull())
            return { {}, outOfMemoryError(size.width(), size.height()) };
        image.setColorSpace(QColorSpace());
    }
    // With alpha at 255 everywhere, straight and premultiplied pixels have the same bytes, so
    // changing the format label is enough.
    if (s.opaque)
        image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    else
        premultiplyInPlace(image);
    return { image, {} };
}

} // namespace lustrava

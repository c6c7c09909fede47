/*
 * Encodes a picture as a JP2 file in memory through OpenJPEG. writeJpeg2000 has prepared bring the
 * picture to one of three 8-bit layouts, spreads its interleaved pixels over the library's
 * separate component planes, and runs the encoder into a byte array through a write stream. The
 * library calls depend on their order: settings and image go into the codec first, then the thread
 * count, then start, encode and end. Codec, stream and image sit in owning handles, so each early
 * return frees what was made so far.
 */
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Jpeg2000Stream.h"

#include "platform/BandConversion.h"

#include <QColorSpace>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace lustrava {
namespace {

using namespace jp2;

// The picture as 8-bit gray, RGB or straight RGBA in sRGB, ready to be split into components.
QImage prepared(const QImage &image)
{
    QImage source = image;
    // The alpha test comes first, so a picture with transparency takes four components even when
    // its colours are gray. Without alpha, 16-bit gray drops to 8 bits, and other formats become
    // RGB.
    const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_RGBA8888
        : source.format() == QImage::Format_Grayscale8 || source.format() == QImage::Format_Grayscale16
        ? QImage::Format_Grayscale8
        : QImage::Format_RGB888;
    BandConversion::convert(source, QColorSpace(QColorSpace::SRgb), format);
    return source;
}

// The pixel loop in writeJpeg2000 advances by this count, so it has to equal the bytes per pixel
// of the format that prepared chose.
int componentsOf(const QImage &prepared)
{
    switch (prepared.format()) {
    case QImage::Format_Grayscale8:
        return 1;
    case QImage::Format_RGB888:
        return 3;
    default:
        return 4;
    }
}

// Each resolution level halves the picture; the smallest must keep at least one pixel.
int resolutionsFor(int width, int height)
{
    // Counts the full-size picture as level 1 and stops at 6. A shorter side of 5 gives 3, because
    // 5 >> 2 is 1 but 5 >> 3 is 0; a side of 1 gives 1.
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) > 0)
        ++levels;
    return levels;
}

} // namespace

Result<QByteArray> writeJpeg2000(const QImage &image, double quality, bool lossless)
{
    if (image.isNull())
        return Failure { QStringLiteral("there is no picture to write") };
    const QImage source = prepared(image);
    if (source.isNull())
        return Failure { outOfMemoryError(image.width(), image.height()) };
    const int width = source.width();
    const int height = source.height();
    const int components = componentsOf(source);

    opj_image_cmptparm_t parameters[4] = {};
    for (int c = 0; c < components; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(width);
        parameters[c].h = OPJ_UINT32(height);
        parameters[c].prec = 8;
        parameters[c].sgnd = 0;
    }
    Image picture(opj_image_create(OPJ_UINT32(components), parameters,
                                   components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!picture)
        return Failure { outOfMemoryError(width, height) };
    picture->x0 = picture->y0 = 0;
    picture->x1 = OPJ_UINT32(width);
    picture->y1 = OPJ_UINT32(height);
    if (components == 4)
        picture->comps[3].alpha = 1; // written as opacity in the channel-definition box
    // QImage may pad its scanlines, so the source pointer is fetched anew for each row, while the
    // component planes are packed with exactly width samples per row.
    for (int y = 0; y < height; ++y) {
        const uchar *s = source.constScanLine(y);
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c)
                picture->comps[c].data[row + size_t(x)] = *s++;
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    settings.irreversible = lossless ? 0 : 1;
    // A rate of 0 keeps every coding pass; with the reversible wavelet that is lossless.
    settings.tcp_rates[0] = lossless ? 0.0f : float(std::exp2(10.0 * (1.0 - std::clamp(quality, 0.0, 1.0))));
    // The rate is a compression ratio: quality 0 asks for 1024:1 and 0.5 for 2^5, or 32:1. Quality
    // 1 gives a ratio of 1, which becomes 0 so that no passes are dropped, though the wavelet
    // stays irreversible.
    if (settings.tcp_rates[0] <= 1.0f)
        settings.tcp_rates[0] = 0.0f;
    // The colour transform mixes the first three components, so gray has to go without it; alpha,
    // as the fourth, is left out of it.
    settings.tcp_mct = components >= 3 ? 1 : 0;
    settings.numresolution = resolutionsFor(width, height);

    Messages messages;
    Codec codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return Failure { QStringLiteral("the JPEG 2000 encoder could not be started") };
    listen(codec.get(), &messages);
    const auto failure = [&](const QString &reason) {
        return Failure { messages.firstError.isEmpty()
                             ? reason
                             : reason + QStringLiteral(" (") + messages.firstError + ')' };
    };
    if (!opj_setup_encoder(codec.get(), &settings, picture.get()))
        return failure(QStringLiteral("the JPEG 2000 encoder could not be set up"));
    // Starting worker threads costs more than small pictures take to encode.
    if (qint64(width) * height >= 512 * 1024)
        opj_codec_set_threads(codec.get(), std::max(1, QThread::idealThreadCount()));

    QByteArray bytes;
    WriteCursor cursor { &bytes, 0 };
    Stream stream = writeStream(&cursor);
    if (!stream)
        return failure(QStringLiteral("the JPEG 2000 encoder could not be started"));
    if (!opj_start_compress(codec.get(), picture.get(), stream.get())
        || !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        return failure(QStringLiteral("the picture could not be encoded as JPEG 2000"));
    // The stream writes through cursor into bytes, so it is ended before bytes is handed to the
    // result.
    stream.reset();
    return bytes;
}

} // namespace lustrava

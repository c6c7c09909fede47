#pragma once

// WebP files made here with libwebp's own encoders (still and animated), with the picture each must
// read as worked out from the chosen pixels, independently of any reader. Links libwebp and
// libwebpmux.

#include "GeneratedPictures.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QRect>

#include <vector>

namespace lustrava::testing {

// Straight RGBA8888 pixels of a w × h picture: seeded colours, some of them translucent, none with
// an alpha of 0 unless the whole pixel is 0.
inline std::vector<uint8_t> webpPixels(int w, int h, int seed, bool translucent)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(sampleValue(seed, x, y, c, 255));
            p[3] = translucent ? uint8_t(1 + sampleValue(seed, x, y, 3, 254)) : 255;
        }
    return rgba;
}

// The result layout of straight RGBA pixels, premultiplied by the rounding formula.
inline QImage expectedFromStraight(const std::vector<uint8_t> &rgba, int w, int h)
{
    QImage image = blankExpected(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            setExpected(image, x, y, p[0], p[1], p[2], p[3]);
        }
    return image;
}

inline QByteArray takeWebP(uint8_t *output, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(output), qsizetype(size));
    WebPFree(output);
    return bytes;
}

// A still lossless file: its pixels are read back exactly.
inline GeneratedPicture webpLossless(const char *name, int w, int h, int seed, bool translucent)
{
    const std::vector<uint8_t> rgba = webpPixels(w, h, seed, translucent);
    uint8_t *output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &output);
    return { QString::fromLatin1(name) + QStringLiteral(".webp"), takeWebP(output, size),
             expectedFromStraight(rgba, w, h) };
}

// A still lossy file, with alpha when translucent. Lossy pixels are not known exactly: expected is
// the picture that went in, for comparisons with a tolerance.
inline GeneratedPicture webpLossy(const char *name, int w, int h, int seed, bool translucent)
{
    const std::vector<uint8_t> rgba = webpPixels(w, h, seed, translucent);
    uint8_t *output = nullptr;
    const size_t size = translucent ? WebPEncodeRGBA(rgba.data(), w, h, w * 4, 90, &output) : [&] {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), rgba.begin() + qsizetype(i), rgba.begin() + qsizetype(i) + 3);
        return WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &output);
    }();
    return { QString::fromLatin1(name) + QStringLiteral(".webp"), takeWebP(output, size),
             expectedFromStraight(rgba, w, h) };
}

// An animation of two lossless frames on a canvas of w × h. The first frame is transparent outside
// `drawn`, so the encoder stores it as a smaller frame at an offset: the reader must clear the rest
// of the canvas. The second frame (opaque, the whole canvas, no pixel as before so that the encoder
// keeps no transparent pixel in it) must not show. With an opaque first frame the file has no
// alpha at all, though its first picture is mostly transparent.
inline GeneratedPicture webpAnimated(const char *name, int w, int h, QRect drawn, int seed, bool translucent)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.allow_mixed = 0;
    options.kmax = 0; // no further key frames: the second is drawn over the first
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    const std::vector<uint8_t> inside = webpPixels(drawn.width(), drawn.height(), seed, translucent);
    std::vector<uint8_t> first(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < drawn.height(); ++y)
        std::memcpy(first.data() + (size_t(y + drawn.y()) * size_t(w) + size_t(drawn.x())) * 4,
                    inside.data() + size_t(y) * size_t(drawn.width()) * 4, size_t(drawn.width()) * 4);
    std::vector<uint8_t> second = webpPixels(w, h, seed + 1, false);
    for (size_t i = 0; i < second.size(); i += 4)
        if (first[i + 3] != 0)
            second[i] = uint8_t(first[i] ^ 0x80);
    int timestamp = 0;
    for (const std::vector<uint8_t> *frame :
         std::initializer_list<const std::vector<uint8_t> *> { &first, &second }) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        WebPPictureImportRGBA(&picture, frame->data(), w * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    WebPAnimEncoderDelete(encoder);
    const QByteArray bytes(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    return { QString::fromLatin1(name) + QStringLiteral(".webp"), bytes, expectedFromStraight(first, w, h) };
}

// The first frame's place on the canvas, from the file's own headers; empty when there is none.
inline QRect webpFirstFrame(const QByteArray &file)
{
    const WebPData data { reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()) };
    WebPDemuxer *demux = WebPDemux(&data);
    QRect rect;
    WebPIterator iter;
    if (demux && WebPDemuxGetFrame(demux, 1, &iter)) {
        rect = QRect(iter.x_offset, iter.y_offset, iter.width, iter.height);
        WebPDemuxReleaseIterator(&iter);
    }
    WebPDemuxDelete(demux);
    return rect;
}

// The exactly known WebP files: lossless stills and an animation whose first frame is smaller
// than its canvas.
inline std::vector<GeneratedPicture> generatedWebPs()
{
    return {
        webpLossless("webp-lossless-opaque", 13, 7, 301, false),
        webpLossless("webp-lossless-translucent", 9, 11, 302, true),
        webpAnimated("webp-animated-small-first-frame", 40, 30, QRect(10, 6, 14, 12), 303, false),
        webpAnimated("webp-animated-translucent-first-frame", 31, 17, QRect(4, 2, 9, 13), 304, true),
    };
}

} // namespace lustrava::testing

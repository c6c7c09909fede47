#pragma once

// Valid files of every format Lustrava reads, all made here: the generated BMP (run-length ones
// included), PNG and TIFF set, JPEG from Qt's writer (progressive, grey, turned by EXIF), JPEG 2000
// from our writer, PSD from the test writer and WebP from libwebp's encoders (an animation whose
// first frame is smaller than its canvas included). Links libpng, libtiff, libwebp and libwebpmux.

#include "GeneratedPictures.h"
#include "GeneratedWebP.h"
#include "ReadingFixtures.h"

#include "platform/codecs/Jpeg2000.h"

#include <QBuffer>
#include <QImageWriter>

#include <vector>

namespace lustrava::testing {

struct FormatSample
{
    QString format; // "bmp", "jpeg", "jpeg2000", "png", "psd", "tiff", "webp"
    QString name; // a file name
    QByteArray bytes;
};

// A w × h picture of seeded colours, translucent where asked.
inline QImage samplePicture(int w, int h, int seed, bool translucent)
{
    const std::vector<uint8_t> rgba = webpPixels(w, h, seed, translucent);
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), rgba.data() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    return translucent ? image : image.convertToFormat(QImage::Format_RGB888);
}

inline QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

// An RGBA Photoshop file, PackBits rows, its fourth channel the transparency.
inline QByteArray translucentPsd(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    PsdFixture f;
    f.width = quint32(image.width());
    f.height = quint32(image.height());
    f.compression = 1;
    f.layerSection = layerCountSection(-1);
    for (int c = 0; c < 4; ++c) {
        QByteArray plane;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                plane.append(char(image.constScanLine(y)[x * 4 + c]));
        f.channels.push_back(plane);
    }
    return writePsd(f);
}

inline std::vector<FormatSample> formatSamples()
{
    std::vector<FormatSample> all;
    for (GeneratedPicture &p : generatedPictures()) {
        const QString format = p.name.section(u'-', 0, 0);
        all.push_back({ format, p.name, p.bytes });
    }
    const QImage opaque = samplePicture(37, 23, 401, false);
    const QImage translucent = samplePicture(29, 19, 402, true);
    const QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8);
    auto add = [&](const char *format, const char *name, const QByteArray &bytes) {
        all.push_back({ QString::fromLatin1(format), QString::fromLatin1(name), bytes });
    };
    add("jpeg", "jpeg-baseline.jpg", encodeWithQt(opaque, "jpeg", 90));
    add("jpeg", "jpeg-progressive.jpg", progressiveJpeg(opaque));
    add("jpeg", "jpeg-grey.jpg", encodeWithQt(grey, "jpeg", 90));
    add("jpeg", "jpeg-turned.jpg", withOrientation(encodeWithQt(opaque, "jpeg", 90), 6, false));
    add("jpeg2000", "jpeg2000-lossless.jp2", writeJpeg2000(opaque, 1.0, true).valueOr({}));
    add("jpeg2000", "jpeg2000-translucent-lossy.jp2", writeJpeg2000(translucent, 0.8, false).valueOr({}));
    add("jpeg2000", "jpeg2000-grey.jp2", writeJpeg2000(grey, 1.0, true).valueOr({}));
    add("psd", "psd-rgb.psd", psdOf(opaque));
    add("psd", "psd-rgba-packbits.psd", translucentPsd(translucent));
    for (const GeneratedPicture &p : generatedWebPs())
        all.push_back({ QStringLiteral("webp"), p.name, p.bytes });
    const GeneratedPicture lossy[] = { webpLossy("webp-lossy-opaque", 37, 23, 403, false),
                                       webpLossy("webp-lossy-translucent", 29, 19, 404, true) };
    for (const GeneratedPicture &p : lossy)
        all.push_back({ QStringLiteral("webp"), p.name, p.bytes });
    return all;
}

} // namespace lustrava::testing

#include "GeneratedWebP.h"

#include "platform/PictureIO.h"
#include "platform/codecs/WebP.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

constexpr qint64 maxPixels = 250'000'000;

// The largest difference of one channel; -1 when the sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            most = std::max(most, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
    return most;
}

// libwebp's own animation player: the first frame as it composes it, in straight RGBA.
std::vector<uint8_t> firstFrameByAnimDecoder(const QByteArray &file, int &width, int &height)
{
    const WebPData data { reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()) };
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    std::vector<uint8_t> rgba;
    WebPAnimInfo info;
    uint8_t *frame = nullptr;
    int timestamp = 0;
    if (decoder && WebPAnimDecoderGetInfo(decoder, &info)
        && WebPAnimDecoderGetNext(decoder, &frame, &timestamp)) {
        width = int(info.canvas_width);
        height = int(info.canvas_height);
        rgba.assign(frame, frame + size_t(width) * size_t(height) * 4);
    }
    WebPAnimDecoderDelete(decoder);
    return rgba;
}

// The file with its VP8X canvas size rewritten (bytes 24 to 29 hold width − 1 and height − 1).
QByteArray withCanvas(QByteArray file, int width, int height)
{
    for (int i = 0; i < 3; ++i) {
        file[24 + i] = char(((width - 1) >> (8 * i)) & 0xff);
        file[27 + i] = char(((height - 1) >> (8 * i)) & 0xff);
    }
    return file;
}

// The file with an ICC profile chunk, set through libwebp's muxer.
QByteArray withProfile(const QByteArray &file, const QByteArray &profile)
{
    const WebPData data { reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()) };
    WebPMux *mux = WebPMuxCreate(&data, 1);
    const WebPData icc { reinterpret_cast<const uint8_t *>(profile.constData()), size_t(profile.size()) };
    WebPData out;
    WebPDataInit(&out);
    QByteArray bytes;
    if (mux && WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK
        && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK)
        bytes = QByteArray(reinterpret_cast<const char *>(out.bytes), qsizetype(out.size));
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

} // namespace

// Lossless stills and animations read to the very pixels written: an animation's first frame on
// a canvas cleared to transparent, whether or not the file has alpha.
TEST(WebPReader, LosslessFilesAndFirstFramesReadExactly)
{
    for (const GeneratedPicture &p : generatedWebPs()) {
        const DecodedPicture read = readWebP(p.bytes, maxPixels);
        ASSERT_TRUE(read.ok()) << p.name.toStdString() << ": " << read.error.toStdString();
        EXPECT_EQ(read.image.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(largestDifference(read.image, p.expected), 0) << p.name.toStdString();
        EXPECT_EQ(webpSize(p.bytes), p.expected.size()) << p.name.toStdString();
    }
    // The animations are the case in point: a first frame smaller than the canvas.
    const GeneratedPicture animated = webpAnimated("animated", 40, 30, QRect(10, 6, 14, 12), 11, false);
    EXPECT_EQ(webpFirstFrame(animated.bytes), QRect(10, 6, 14, 12));
}

// The first frame agrees with libwebp's own animation decoder, premultiplied by the formula; and a
// lossy still with libwebp's plain decoder.
TEST(WebPReader, PicturesAgreeWithLibwebpsOwnDecoders)
{
    const GeneratedPicture animated = webpAnimated("animated", 33, 21, QRect(6, 4, 17, 9), 12, true);
    int w = 0, h = 0;
    const std::vector<uint8_t> composed = firstFrameByAnimDecoder(animated.bytes, w, h);
    ASSERT_FALSE(composed.empty());
    const DecodedPicture read = readWebP(animated.bytes, maxPixels);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(largestDifference(read.image, expectedFromStraight(composed, w, h)), 0);

    for (const bool translucent : { false, true }) {
        const GeneratedPicture lossy = webpLossy("lossy", 29, 19, 13, translucent);
        const DecodedPicture ours = readWebP(lossy.bytes, maxPixels);
        ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
        int width = 0, height = 0;
        uint8_t *plain = WebPDecodeRGBA(reinterpret_cast<const uint8_t *>(lossy.bytes.constData()),
                                        size_t(lossy.bytes.size()), &width, &height);
        ASSERT_NE(plain, nullptr);
        const std::vector<uint8_t> pixels(plain, plain + size_t(width) * size_t(height) * 4);
        WebPFree(plain);
        EXPECT_EQ(largestDifference(ours.image, expectedFromStraight(pixels, width, height)), 0)
            << (translucent ? "with alpha" : "opaque");
    }
}

// An embedded profile is applied: the picture comes out as Qt converts the same pixels to sRGB.
TEST(WebPReader, AnEmbeddedProfileIsConvertedToSrgb)
{
    const GeneratedPicture still = webpLossless("still", 11, 7, 14, false);
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QByteArray file = withProfile(still.bytes, adobe.iccProfile());
    ASSERT_FALSE(file.isEmpty());
    const Result<QImage> read = PictureIO::readData(file);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    QImage expected = still.expected.convertToFormat(QImage::Format_RGBA8888);
    expected.setColorSpace(adobe);
    expected.convertToColorSpace(QColorSpace::SRgb);
    expected = expected.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_LE(largestDifference(*read, expected), 1);
    EXPECT_GT(largestDifference(*read, still.expected), 10); // the profile made a difference
    // The profile comes before the picture's chunk: its size is still read from the first bytes.
    ASSERT_GT(file.indexOf("VP8L"), 256);
    EXPECT_EQ(webpSize(file.left(256)), QSize(11, 7));
}

// The canvas size decides the budget before anything of that size is allocated; the size read
// from the headers is the canvas.
TEST(WebPReader, TheCanvasSizeIsCheckedBeforeDecoding)
{
    const QByteArray animated = webpAnimated("animated", 40, 30, QRect(10, 6, 14, 12), 15, false).bytes;
    struct Case
    {
        const char *what;
        int width, height;
        qint64 maxPixels;
        const char *reason;
    };
    const Case cases[] = {
        { "over the decode budget", 16000, 12000, maxPixels,
          "more than the 1536 MB Lustrava gives one picture" },
        { "over the pixel bound", 16383, 16383, maxPixels, "more than the 250 megapixels Lustrava opens" },
        { "over a lowered bound", 2000, 2000, 1 << 20, "2000 × 2000 pixels, more than the 1.049 megapixels" },
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QByteArray file = withCanvas(animated, c.width, c.height);
        const DecodedPicture read = readWebP(file, c.maxPixels);
        EXPECT_FALSE(read.ok()) << c.what;
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << read.error.toStdString();
        QFile written(dir.filePath(QStringLiteral("big.webp")));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(file);
        written.close();
        const Result<QSize> size = PictureIO::probeSize(written.fileName());
        ASSERT_TRUE(size.ok()) << size.reason().toStdString();
        EXPECT_EQ(*size, QSize(c.width, c.height)) << c.what;
    }
    // Within the budget, the small frame on the large canvas reads, the rest transparent.
    const DecodedPicture large = readWebP(withCanvas(animated, 300, 200), maxPixels);
    ASSERT_TRUE(large.ok()) << large.error.toStdString();
    EXPECT_EQ(large.image.size(), QSize(300, 200));
    EXPECT_EQ(large.image.pixel(299, 199), 0u);
    EXPECT_EQ(qAlpha(large.image.pixel(12, 8)), 255);
}

// Damaged and cut files are refused with what is wrong.
TEST(WebPReader, DamagedFilesAreRefusedWithAReason)
{
    const QByteArray still = webpLossless("still", 13, 7, 16, true).bytes;
    const QByteArray animated = webpAnimated("animated", 40, 30, QRect(10, 6, 14, 12), 17, false).bytes;
    QByteArray noise = still;
    for (qsizetype i = 30; i < noise.size(); i += 3)
        noise[i] = char(noise[i] ^ 0x5a);
    QByteArray frameOutside = animated; // the first frame's offset moved past the canvas
    const qsizetype anmf = frameOutside.indexOf("ANMF");
    ASSERT_GT(anmf, 0);
    frameOutside[anmf + 8] = char(40);
    QByteArray smallRiff = still; // a RIFF size that ends inside the picture's chunk
    smallRiff[4] = char(20);
    smallRiff[5] = smallRiff[6] = smallRiff[7] = 0;
    const std::pair<QByteArray, const char *> cases[] = {
        { still.left(14), "ends inside its header" },
        { still.left(still.size() / 2), "the WebP file ends before its picture does" },
        { animated.left(animated.size() - 1), "the WebP file ends before its picture does" },
        { animated.left(60), "the WebP file ends before its picture does" },
        { noise, "the WebP picture data is damaged" },
        { frameOutside, "the WebP file's headers are damaged" },
        { smallRiff, "the WebP file's headers are damaged" },
        { QByteArray("RIFF\x04\0\0\0WEBPVP8L\0\0\0\0", 20), "the WebP file's headers are damaged" },
    };
    for (const auto &[bytes, reason] : cases) {
        const DecodedPicture read = readWebP(bytes, maxPixels);
        EXPECT_FALSE(read.ok()) << reason;
        EXPECT_TRUE(read.image.isNull()) << reason;
        EXPECT_TRUE(read.error.contains(QLatin1String(reason))) << reason << ": " << read.error.toStdString();
    }
}

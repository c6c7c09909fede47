/*
 * Encodes small computed pictures to JPEG 2000 in memory and decodes them again, comparing pixels,
 * sizes, formats and error texts. Most files come from writeJpeg2000 by way of encoded(); tests
 * for damage and false sizes then change those bytes before reading. What that writer does not
 * produce, such as sub-sampled chroma or 12-bit samples, is built by encodeComponents() directly
 * on OpenJPEG. Reads pass a pixel limit, and a failed read must give an error text and no image.
 */
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Jpeg2000Stream.h"

#include <QColor>
#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace lustrava;

namespace {

// The third picture size in this limit's terms is the 250 megapixels named in the refusal text, so
// the two must change together.
constexpr qint64 maxPixels = 250'000'000;

// Odd sizes, and values that change in every direction.
QImage pattern(QImage::Format format, int width = 37, int height = 23)
{
    // The masks wrap each channel into the 0 to 255 that QColor accepts: at x = 36, y = 22 alpha
    // is 682 & 255 = 170. Drawing in RGBA first lets one formula serve every format asked for.
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(
                x, y,
                QColor((x * 7 + y * 3) & 255, (x * y) & 255, (255 - x * 5) & 255, (x * 11 + y * 13) & 255));
    return image.convertToFormat(format);
}

// A smooth picture, which lossy coding can shrink well, unlike the busy pattern above. Dividing by
// the width or height keeps channels below 255: at width 96 the last red is 95 * 255 / 96 = 252.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor(x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height)));
    return image;
}

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with empty bytes.
QByteArray encoded(const QImage &image, double quality = 1.0, bool lossless = true)
{
    const Result<QByteArray> out = writeJpeg2000(image, quality, lossless);
    EXPECT_TRUE(out) << out.reason().toStdString();
    return out.valueOr({});
}

// The codestream inside a JP2 file: its last box, which runs to the end.
QByteArray codestreamOf(const QByteArray &jp2)
{
    // The search finds the box type, and the 4 skips its letters to reach the first codestream
    // byte.
    return jp2.mid(jp2.indexOf("jp2c") + 4);
}

// Overwrites four existing bytes, highest first, and does not grow the array. 100000 is 0x000186a0
// and becomes 00 01 86 a0.
void putBigEndian(QByteArray &data, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (8 * (3 - i)));
}

// The mean absolute difference per channel, on the 0 to 255 scale. Alpha is one of the four
// channels, so two opaque pictures score three quarters of their mean colour difference. The loops
// follow the size of a, so b must be at least as large.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (double(x.width()) * x.height() * 4);
}

TEST(Jpeg2000RoundTrip, LosslessIsExact)
{
    for (QImage::Format format :
         { QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA8888 }) {
        SCOPED_TRACE(int(format));
        const QImage source = pattern(format);
        const QByteArray file = encoded(source);
        ASSERT_TRUE(isJpeg2000(file));
        EXPECT_EQ(jpeg2000Size(file), source.size());
        const DecodedPicture p = readJpeg2000(file, maxPixels);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        // Lossless includes the format: gray must not return as RGB, nor an opaque picture with an
        // alpha channel.
        EXPECT_EQ(p.image.format(), format);
        EXPECT_EQ(p.image, source);
    }
}

TEST(Jpeg2000RoundTrip, LossyIsCloseAndQualityBuysSize)
{
    const QImage source = gradient(96, 64);
    const QByteArray lossless = encoded(source);
    const QByteArray good = encoded(source, 0.8, false);
    const QByteArray poor = encoded(source, 0.2, false);
    // Both comparisons are strict, so a quality setting that had no effect would fail here.
    EXPECT_LT(good.size(), lossless.size());
    EXPECT_LT(poor.size(), good.size());
    const DecodedPicture p = readJpeg2000(good, maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_LT(meanDifference(p.image, source), 1.5);
}

TEST(Jpeg2000RoundTrip, PremultipliedAndOtherSpacesArriveAsStraightSrgb)
{
    QImage source = pattern(QImage::Format_RGBA8888);
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const DecodedPicture p = readJpeg2000(encoded(premultiplied), maxPixels);
    ASSERT_TRUE(p.ok());
    // The expected picture is made from the premultiplied one, not from source, because
    // premultiplying rounds away colour where alpha is low and that loss comes before the encoder.
    EXPECT_EQ(p.image, premultiplied.convertToFormat(QImage::Format_RGBA8888));

    QImage p3 = gradient(8, 8);
    p3.setColorSpace(QColorSpace::DisplayP3);
    const DecodedPicture converted = readJpeg2000(encoded(p3), maxPixels);
    ASSERT_TRUE(converted.ok());
    // The 8 × 8 picture has 256 channel values, so a mean below 0.01 allows a total difference of
    // 2 at most: 2 / 256 is about 0.008.
    EXPECT_LT(meanDifference(converted.image, p3.convertedToColorSpace(QColorSpace::SRgb)), 0.01);
}

TEST(Jpeg2000Read, RawCodestreamMatchesTheFile)
{
    const QByteArray file = encoded(pattern(QImage::Format_RGB888));
    const QByteArray raw = codestreamOf(file);
    // These are the two markers that open a codestream, so this checks the cut made by
    // codestreamOf before the reader is judged on it.
    ASSERT_TRUE(raw.startsWith("\xff\x4f\xff\x51"));
    EXPECT_TRUE(isJpeg2000(raw));
    EXPECT_EQ(jpeg2000Size(raw), QSize(37, 23));
    const DecodedPicture p = readJpeg2000(raw, maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.image, pattern(QImage::Format_RGB888));
}

TEST(Jpeg2000Read, ReductionHalvesAndIsCapped)
{
    const QByteArray file = encoded(pattern(QImage::Format_RGB888));
    const DecodedPicture half = readJpeg2000(file, maxPixels, 1);
    ASSERT_TRUE(half.ok()) << half.error.toStdString();
    // Halving rounds up: 37 becomes 19 and 23 becomes 12.
    EXPECT_EQ(half.image.size(), QSize(19, 12));
    // 37 × 23 has five resolution levels, so at most four halvings.
    const DecodedPicture least = readJpeg2000(file, maxPixels, 99);
    ASSERT_TRUE(least.ok()) << least.error.toStdString();
    // Four halvings divide by 16, again rounding up: 37 / 16 gives 3 and 23 / 16 gives 2.
    EXPECT_EQ(least.image.size(), QSize(3, 2));
}

TEST(Jpeg2000Read, RefusesHugeClaimedSizeBeforeDecoding)
{
    // The bare codestream is used so that the offsets below count from its first byte: two
    // markers, a length and a capability field take 8 bytes before Xsiz. The tile size is raised
    // with the picture size, so a single tile still covers the picture.
    QByteArray raw = codestreamOf(encoded(pattern(QImage::Format_RGB888)));
    for (qsizetype at : { 8, 12, 24, 28 }) // Xsiz, Ysiz, XTsiz, YTsiz of the SIZ marker
        putBigEndian(raw, at, 100000);
    const QString expected = QStringLiteral(
        "the picture is 100000 × 100000 pixels, more than the 250 megapixels Lustrava opens");
    EXPECT_EQ(readJpeg2000(raw, maxPixels).error, expected);
    // Asking for the size alone applies no limit, so the claimed size is reported as it stands.
    EXPECT_EQ(jpeg2000Size(raw), QSize(100000, 100000));
}

TEST(Jpeg2000Read, RefusesEveryTruncation)
{
    const QByteArray file = encoded(pattern(QImage::Format_RGBA8888, 16, 16));
    // Runs from the empty prefix to the file less its last byte. That is one read per byte, hence
    // the 16 × 16 picture.
    for (qsizetype n = 0; n < file.size(); ++n) {
        const DecodedPicture p = readJpeg2000(file.left(n), maxPixels);
        EXPECT_FALSE(p.ok()) << "prefix of " << n << " bytes";
        EXPECT_FALSE(p.error.isEmpty());
    }
}

TEST(Jpeg2000Read, SurvivesDamagedBytes)
{
    const QByteArray file = encoded(pattern(QImage::Format_RGB888, 16, 16));
    for (qsizetype at = 0; at < file.size(); ++at) {
        QByteArray damaged = file;
        // The XOR flips four bits, so the byte always changes, whatever it was.
        damaged[at] = char(damaged[at] ^ 0xa5);
        const DecodedPicture p = readJpeg2000(damaged, maxPixels);
        // Entropy-coded data has no checksum: damage there may decode to other pixels.
        EXPECT_TRUE(p.ok() || !p.error.isEmpty());
        // An image comes back exactly when the read succeeded, so callers never get a partial
        // picture beside an error.
        EXPECT_EQ(p.ok(), !p.image.isNull());
    }
}

TEST(Jpeg2000Read, RefusesWhatIsNotJpeg2000)
{
    EXPECT_EQ(readJpeg2000(QByteArray(), maxPixels).error, QStringLiteral("the file is empty"));
    EXPECT_EQ(readJpeg2000("\x89PNG\r\n\x1a\n", maxPixels).error,
              QStringLiteral("the file is not a JPEG 2000 picture"));
    // The first bytes of a JPEG file, which is a different format.
    EXPECT_FALSE(isJpeg2000("\xff\xd8\xff\xe0"));
    EXPECT_FALSE(jpeg2000Size("nothing").isValid());
}

TEST(Jpeg2000Write, RefusesNoPicture)
{
    const Result<QByteArray> out = writeJpeg2000(QImage(), 1.0, true);
    EXPECT_FALSE(out);
    EXPECT_FALSE(out.reason().isEmpty());
}

// Components written straight through the library, for what our writer never makes.
struct Component
{
    // Width and height count this component's own samples, not picture pixels: with step 2, a 4 ×
    // 4 picture has a 2 × 2 component.
    int width;
    int height;
    int step; // sub-sampling in both directions
    int precision;
    // Samples row by row. They are copied whole into a buffer of width * height samples, so there
    // must not be more than that.
    std::vector<int> values;
};

// Builds an OpenJPEG image from the given samples and compresses it to a JP2 file in memory. A
// failed step is recorded as a test failure together with the library's first message, and
// whatever was written so far is returned.
QByteArray encodeComponents(const std::vector<Component> &components, OPJ_COLOR_SPACE space, int width,
                            int height, bool lastIsOpacity = false)
{
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (size_t c = 0; c < components.size(); ++c) {
        parameters[c] = {};
        parameters[c].dx = parameters[c].dy = OPJ_UINT32(components[c].step);
        parameters[c].w = OPJ_UINT32(components[c].width);
        parameters[c].h = OPJ_UINT32(components[c].height);
        parameters[c].prec = OPJ_UINT32(components[c].precision);
    }
    jp2::Image image(opj_image_create(OPJ_UINT32(components.size()), parameters.data(), space));
    // The picture's extent has to be set by hand, as the library takes only the component sizes
    // when it creates the image.
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (size_t c = 0; c < components.size(); ++c)
        std::copy(components[c].values.begin(), components[c].values.end(), image->comps[c].data);
    if (lastIsOpacity)
        image->comps[components.size() - 1].alpha = 1;
    // The defaults are reversible coding, and one layer with no rate limit keeps every sample
    // exact, which the tests below rely on. One resolution means no halving, which suits
    // components as small as 2 × 1.
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    settings.numresolution = 1;
    // Declared before the codec, which is given a pointer to it, so that it is destroyed after the
    // codec. The same order holds for out, cursor and stream below.
    jp2::Messages messages;
    jp2::Codec codec(opj_create_compress(OPJ_CODEC_JP2));
    jp2::listen(codec.get(), &messages);
    QByteArray out;
    jp2::WriteCursor cursor { &out, 0 };
    jp2::Stream stream = jp2::writeStream(&cursor);
    // The calls must run in this order, and the chain stops at the first that fails.
    const bool written = opj_setup_encoder(codec.get(), &settings, image.get())
        && opj_start_compress(codec.get(), image.get(), stream.get()) && opj_encode(codec.get(), stream.get())
        && opj_end_compress(codec.get(), stream.get());
    EXPECT_TRUE(written) << messages.firstError.toStdString();
    return out;
}

TEST(Jpeg2000Read, SyccWithHalvedChromaIsStretchedAndConverted)
{
    // Left half red, right half blue, as luma per pixel and chroma per 2 × 2 block.
    Component luma { 4, 4, 1, 8, {} };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            luma.values.push_back(x < 2 ? 76 : 29);
    // With luma 76, the pair 85 and 255 gives red 76 + 1.402 * 127, about 254, and green and blue
    // near 0. With luma 29, the pair 255 and 107 gives blue 29 + 1.772 * 127, also about 254.
    // Rounding in these values is why the checks below allow a difference of 2.
    const Component cb { 2, 2, 2, 8, { 85, 255, 85, 255 } };
    const Component cr { 2, 2, 2, 8, { 255, 107, 255, 107 } };
    const DecodedPicture p
        = readJpeg2000(encodeComponents({ luma, cb, cr }, OPJ_CLRSPC_SYCC, 4, 4), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    ASSERT_EQ(p.image.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QColor seen = p.image.pixelColor(x, y);
            const QColor wanted = x < 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
            EXPECT_NEAR(seen.red(), wanted.red(), 2) << x << ", " << y;
            EXPECT_NEAR(seen.green(), wanted.green(), 2) << x << ", " << y;
            EXPECT_NEAR(seen.blue(), wanted.blue(), 2) << x << ", " << y;
        }
    }
}

TEST(Jpeg2000Read, TwelveBitGrayIsScaledToEightBits)
{
    Component gray { 16, 1, 1, 12, {} };
    for (int x = 0; x < 16; ++x)
        gray.values.push_back(x * 273); // 0 … 4095
    const DecodedPicture p = readJpeg2000(encodeComponents({ gray }, OPJ_CLRSPC_GRAY, 16, 1), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    ASSERT_EQ(p.image.format(), QImage::Format_Grayscale8);
    // 273 of 4095 is 17 of 255, so each step comes out as a whole number and can be compared
    // exactly.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(p.image.pixelColor(x, 0).red(), x * 17);
}

TEST(Jpeg2000Read, GrayWithOpacityBecomesRgba)
{
    const Component gray { 2, 1, 1, 8, { 10, 200 } };
    const Component opacity { 2, 1, 1, 8, { 255, 40 } };
    const DecodedPicture p
        = readJpeg2000(encodeComponents({ gray, opacity }, OPJ_CLRSPC_GRAY, 2, 1, true), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    ASSERT_EQ(p.image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(p.image.pixelColor(0, 0), QColor(10, 10, 10, 255));
    // The gray value stays 200 at opacity 40, which shows that colour is returned straight, not
    // multiplied by alpha.
    EXPECT_EQ(p.image.pixelColor(1, 0), QColor(200, 200, 200, 40));
}

// The JP2 file with its colour box replaced by one that carries an ICC profile.
QByteArray withIccProfile(const QByteArray &file, const QByteArray &icc)
{
    // Reads a big-endian box length. The casts to uchar keep bytes above 127 from turning negative
    // and spoiling the sum.
    const auto lengthAt = [&](qsizetype at) {
        return qsizetype(uchar(file[at])) << 24 | qsizetype(uchar(file[at + 1])) << 16
            | qsizetype(uchar(file[at + 2])) << 8 | uchar(file[at + 3]);
    };
    // A box starts with its length, four bytes before the type that the search finds.
    const qsizetype header = file.indexOf("jp2h") - 4;
    const qsizetype headerEnd = header + lengthAt(header);
    QByteArray children;
    // Walks the child boxes, starting after the parent's own 8 bytes of length and type. Each
    // length includes its box's header, so adding it leads to the next box.
    for (qsizetype at = header + 8; at < headerEnd; at += lengthAt(at)) {
        if (file.mid(at + 4, 4) != "colr") {
            children += file.mid(at, lengthAt(at));
            continue;
        }
        // The length is left as zeros until the box is complete, then filled in. The outer box is
        // treated the same way below, since the profile changes its size too.
        QByteArray colour(4, '\0');
        colour += "colr";
        // The first byte, 2, announces an ICC profile. The length 3 is given because the other two
        // bytes are zero and would end a C string.
        colour += QByteArray("\x02\x00\x00", 3) + icc;
        putBigEndian(colour, 0, quint32(colour.size()));
        children += colour;
    }
    QByteArray box(4, '\0');
    box += "jp2h" + children;
    putBigEndian(box, 0, quint32(box.size()));
    return file.left(header) + box + file.mid(headerEnd);
}

TEST(Jpeg2000Read, AttachesTheIccProfileOfTheColourBox)
{
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QImage source = pattern(QImage::Format_RGB888, 8, 8);
    const DecodedPicture p = readJpeg2000(withIccProfile(encoded(source), p3.iccProfile()), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.image.colorSpace(), p3);
    QImage tagged = source;
    tagged.setColorSpace(p3);
    // The profile is attached without converting: setColorSpace leaves pixel values alone, so the
    // decoded ones must equal the source's.
    EXPECT_EQ(p.image, tagged);
}

} // namespace

TEST(Jpeg2000Read, ManyComponentsAreRefusedBeforeDecodingWhenTheyWouldNotFit)
{
    // Forty components of an 8 x 8 picture: fine under a generous bound, refused when all forty
    // would not fit in five pictures' worth of samples.
    std::vector<Component> many(40, Component { 8, 8, 1, 8, std::vector<int>(64, 100) });
    const QByteArray file = encodeComponents(many, OPJ_CLRSPC_UNSPECIFIED, 8, 8);
    EXPECT_TRUE(readJpeg2000(file, 64 * 100).ok());
    // Forty components of 64 samples make 2560, while five pictures of 256 pixels allow 1280. The
    // picture's own 64 pixels are within the limit, so it is the component count that gets it
    // refused. Under the limit of 6400 above, 32000 samples are allowed.
    const DecodedPicture refused = readJpeg2000(file, 64 * 4);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains("40 components")) << refused.error.toStdString();
}

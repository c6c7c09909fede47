/*
 * Builds small Photoshop files in memory, reads them back with readPsd, and compares the pixels,
 * metadata or error text with values worked out independently of the reader. The sample functions
 * near the top serve twice: picture() runs them to fill the channel planes of a PsdFixture, and
 * the expected colours call them again, so changing one moves both sides together. From there a
 * fixture is adjusted field by field, turned into bytes by writePsd and decoded. Two tables, of
 * readable modes and of refusals, drive parameterized tests; separate tests cover colour
 * conversion, metadata, truncated files and the pixel bound.
 */
#include "PsdWriter.h"
#include "platform/codecs/Psd.h"

#include <QColor>
#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <functional>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The bound handed to readPsd by the tests that are not about the bound itself. The "Absurd"
// refusal quotes it as 250 megapixels, so the two must change together.
constexpr qint64 maxPixels = 250'000'000;

using Sample = std::function<int(int x, int y)>;

// Lays out one channel row by row with x running fastest, each value as depth / 8 big-endian
// bytes. The depth has to be a multiple of 8: a depth of 1 would divide to zero bytes, which is
// why the bitmap case packs its bits by hand.
QByteArray plane(int width, int height, int depth, const Sample &value)
{
    QByteArray out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            putBigEndian(out, quint64(value(x, y)), depth / 8);
    return out;
}

// Channels are stored in the order given, so the caller supplies the order that the mode expects,
// with an extra channel last. The samples run before this returns, so they may capture the
// caller's locals by reference.
PsdFixture picture(int width, int height, int depth, quint16 mode, const std::vector<Sample> &channels)
{
    PsdFixture f;
    f.width = quint32(width);
    f.height = quint32(height);
    f.depth = quint16(depth);
    f.mode = mode;
    for (const Sample &s : channels)
        f.channels.push_back(plane(width, height, depth, s));
    return f;
}

// Values with runs in them, so that PackBits has repeats as well as literals to do.
int red(int x, int y)
{
    // Row 0 is 200, 200, 200, 120, 160: a repeat of three followed by two differing values.
    return x < 3 ? 200 : 40 * x + y;
}
int green(int x, int y)
{
    return 30 * y + x;
}
int blue(int x, int y)
{
    return 255 - 20 * x - y;
}
int wide(int v, int y)
{
    // The row number sits in the low byte, so a reader that kept only the high byte would be
    // caught: wide(200, 1) is 51201, whereas 200 scaled up from 8 bits is 200 * 257 = 51400.
    return v * 256 + y; // 16-bit values that no 8-bit value scales to
}

// The table is planar: 256 reds, then 256 greens, then 256 blues. Entry 50 is therefore bytes 50,
// 306 and 562, giving the colour (50, 205, 25).
QByteArray palette()
{
    QByteArray p(768, '\0');
    for (int i = 0; i < 256; ++i) {
        p[i] = char(i);
        p[256 + i] = char(255 - i);
        p[512 + i] = char(i / 2);
    }
    return p;
}

// One readable document and what must come out of it. The compression in the fixture does not
// matter, because the test overwrites it with each method in turn.
struct ModeCase
{
    const char *name;
    PsdFixture fixture;
    QImage::Format format;
    // Called after modeCases() has returned, so whatever it uses from there must be captured by
    // value.
    std::function<QColor(int x, int y)> expected;
};

// Each case pins the image format as well as the colours, so a reader that widened grey to RGB or
// dropped 16-bit data to 8 would fail even where the colours happened to agree.
std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    cases.push_back(
        { "Rgb8", picture(5, 3, 8, 3, { red, green, blue }), QImage::Format_RGB888, [](int x, int y) {
             return QColor(red(x, y), green(x, y), blue(x, y));
         } });

    cases.push_back({ "Rgb16",
                      picture(5, 3, 16, 3,
                              { [](int x, int y) { return wide(red(x, y), y); },
                                [](int x, int y) { return wide(green(x, y), y); },
                                [](int x, int y) {
                                    return wide(blue(x, y), y);
                                } }),
                      QImage::Format_RGBX64, [](int x, int y) {
                          return QColor(QRgba64::fromRgba64(quint16(wide(red(x, y), y)),
                                                            quint16(wide(green(x, y), y)),
                                                            quint16(wide(blue(x, y), y)), 0xffff));
                      } });

    cases.push_back({ "Gray8", picture(5, 3, 8, 1, { green }), QImage::Format_Grayscale8, [](int x, int y) {
                         return QColor(green(x, y), green(x, y), green(x, y));
                     } });

    cases.push_back({ "Gray16", picture(5, 3, 16, 1, { [](int x, int y) {
                                            return wide(green(x, y), y);
                                        } }),
                      QImage::Format_Grayscale16, [](int x, int y) {
                          const auto v = quint16(wide(green(x, y), y));
                          return QColor(QRgba64::fromRgba64(v, v, v, 0xffff));
                      } });

    // Runs from 0 to 252 across the five columns, so it covers full transparency and several
    // partial values.
    const Sample alpha = [](int x, int) {
        return 63 * x;
    };
    // Grey is repeated into red, green and blue to go with the alpha. Column 0 has alpha 0 yet
    // must keep its grey value, since nothing marks these colours as blended.
    cases.push_back(
        { "GrayAlpha", picture(5, 3, 8, 1, { green, alpha }), QImage::Format_RGBA8888, [=](int x, int y) {
             return QColor(green(x, y), green(x, y), green(x, y), alpha(x, y));
         } });

    // No layer count is set here, so the fourth channel counts as alpha and the colours must come
    // through unchanged, even where alpha is 0.
    cases.push_back({ "RgbAlphaStraight", picture(5, 3, 8, 3, { red, green, blue, alpha }),
                      QImage::Format_RGBA8888, [=](int x, int y) {
                          return QColor(red(x, y), green(x, y), blue(x, y), alpha(x, y));
                      } });

    // Photoshop's merged transparency comes blended with white; colours are multiples of 5 and
    // alpha is 0, 51 or 255, so the blend and its undoing are exact.
    {
        const Sample a = [](int x, int) {
            return x == 0 ? 0 : x < 3 ? 51 : 255;
        };
        const Sample colour = [](int x, int y) {
            return 5 * (10 * x + y);
        };
        // At (1, 1) the colour is 55 and alpha is 51, so 55 * 51 / 255 + 204 = 215 is stored.
        // Undoing it gives (215 - 204) * 255 / 51 = 55.
        const Sample matted = [=](int x, int y) {
            return colour(x, y) * a(x, y) / 255 + 255 - a(x, y);
        };
        ModeCase c { "RgbAlphaMattedWithWhite", picture(5, 3, 8, 3, { matted, matted, matted, a }),
                     QImage::Format_RGBA8888, [=](int x, int y) {
                         // With alpha 0 the stored value is 255 whatever the colour was, so the
                         // colour cannot be recovered and black is expected.
                         const int v = a(x, y) == 0 ? 0 : colour(x, y);
                         return QColor(v, v, v, a(x, y));
                     } };
        // A negative layer count says that the first extra channel is the transparency of the
        // merged image. The sign is what makes the reader take the white out again.
        c.fixture.layerSection = layerCountSection(-2);
        cases.push_back(c);
    }

    {
        ModeCase c { "RgbSavedSelectionIsNotAlpha", picture(5, 3, 8, 3, { red, green, blue, alpha }),
                     QImage::Format_RGB888, [](int x, int y) {
                         return QColor(red(x, y), green(x, y), blue(x, y));
                     } };
        // The same four channels as in "RgbAlphaStraight", but a positive layer count makes the
        // fourth one a saved selection, so it must be left out and the image has no alpha.
        c.fixture.layerSection = layerCountSection(3);
        cases.push_back(c);
    }

    {
        // 16-bit documents count their layers in a tagged block after the global layer mask.
        const Sample w = [](int x, int y) {
            return wide(green(x, y), y);
        };
        ModeCase c { "Rgb16LayerCountInTaggedBlock", picture(5, 3, 16, 3, { w, w, w, w }),
                     QImage::Format_RGBX64, [=](int x, int y) {
                         const auto v = quint16(w(x, y));
                         return QColor(QRgba64::fromRgba64(v, v, v, 0xffff));
                     } };
        // A reference into c, so the section has to be complete before push_back copies the case.
        QByteArray &section = c.fixture.layerSection;
        putBigEndian(section, 0, 4); // no layer info of its own
        putBigEndian(section, 0, 4); // global layer mask
        section.append("8BIMLr16");
        // The block's length, which covers just the two-byte layer count that follows.
        putBigEndian(section, 2, 4);
        putBigEndian(section, 2, 2); // two layers: the extra channel is a saved selection
        cases.push_back(c);
    }

    // Ink is stored inverted: 255 is no ink. Cyan ink, full black, paper, half black.
    {
        // The first subscript is the pixel and the second the channel, in the order cyan, magenta,
        // yellow, black.
        const int ink[4][4]
            = { { 0, 255, 255, 255 }, { 255, 255, 255, 0 }, { 255, 255, 255, 255 }, { 255, 255, 255, 128 } };
        const QColor seen[4]
            = { QColor(0, 255, 255), QColor(0, 0, 0), QColor(255, 255, 255), QColor(128, 128, 128) };
        std::vector<Sample> channels;
        for (int c = 0; c < 4; ++c)
            channels.push_back([=](int x, int) { return ink[x][c]; });
        cases.push_back({ "Cmyk8", picture(4, 1, 8, 4, channels), QImage::Format_RGB888, [=](int x, int) {
                             return seen[x];
                         } });
        std::vector<Sample> wideChannels;
        // Multiplying by 257 takes 255 to 65535 exactly and leaves 0 alone. 128 would become
        // 0x8080, so it is replaced by 0x8000 to give the half-black pixel a round expected value.
        for (int c = 0; c < 4; ++c)
            wideChannels.push_back([=](int x, int) { return ink[x][c] == 128 ? 0x8000 : ink[x][c] * 257; });
        cases.push_back(
            { "Cmyk16", picture(4, 1, 16, 4, wideChannels), QImage::Format_RGBX64, [=](int x, int) {
                 // QColor keeps 16 bits per component, so the 8-bit colours of 0 and 255 equal
                 // their 16-bit counterparts; the half-black pixel alone needs its own value.
                 return x == 3 ? QColor(QRgba64::fromRgba64(0x8000, 0x8000, 0x8000, 0xffff)) : seen[x];
             } });
    }

    const Sample index = [](int x, int y) {
        return 50 * x + y;
    };
    // Repeats the formula of palette() for the entry at this pixel, so the two must be changed
    // together. Pixel (1, 0) has index 50 and gives (50, 205, 25).
    const auto fromPalette = [=](int x, int y, int a) {
        const int i = index(x, y);
        return QColor(i, 255 - i, i / 2, a);
    };
    {
        ModeCase c { "Indexed", picture(5, 3, 8, 2, { index }), QImage::Format_RGB888, [=](int x, int y) {
                        return fromPalette(x, y, 255);
                    } };
        c.fixture.colourModeData = palette();
        cases.push_back(c);
        // The first case has already been copied into the list, so c can be altered and added
        // again with the palette still in place.
        c.name = "IndexedWithTransparentEntry";
        c.format = QImage::Format_RGBA8888;
        // The length is passed explicitly because the data starts with a zero byte, which would
        // otherwise end the string at once.
        c.fixture.resources.push_back({ 1047, QByteArray("\x00\x32", 2) }); // index 50: pixel (1, 0)
        c.expected = [=](int x, int y) {
            // The transparent entry keeps its palette colour and loses just its alpha.
            return fromPalette(x, y, index(x, y) == 50 ? 0 : 255);
        };
        cases.push_back(c);
    }

    {
        // One row of 10 pixels across two bytes; a set bit is black.
        PsdFixture f = picture(10, 1, 8, 0, {});
        // Set after picture() because plane() cannot pack single bits; the call above supplies the
        // size and mode with no channels.
        f.depth = 1;
        // The row uses ten of the sixteen bits, and the last six are padding that must not show up
        // as pixels.
        f.channels = { QByteArray("\x92\x40", 2) }; // 1001 0010 01: black where x % 3 == 0
        cases.push_back({ "Bitmap", f, QImage::Format_Grayscale8, [](int x, int) {
                             const int v = x % 3 == 0 ? 0 : 255;
                             return QColor(v, v, v);
                         } });
    }

    // The fixture carries no duotone ink data, and the single channel is expected back as plain
    // grey.
    cases.push_back(
        { "DuotoneAsGray", picture(5, 3, 8, 8, { green }), QImage::Format_Grayscale8, [](int x, int y) {
             return QColor(green(x, y), green(x, y), green(x, y));
         } });

    {
        ModeCase c { "LargeDocumentFormat", picture(5, 3, 8, 3, { red, green, blue }), QImage::Format_RGB888,
                     [](int x, int y) {
                         return QColor(red(x, y), green(x, y), blue(x, y));
                     } };
        c.fixture.version = 2;
        // The 2 matches the version set above: large documents use 8-byte lengths where ordinary
        // ones use 4, so a section built for the other version would be misread.
        c.fixture.layerSection = layerCountSection(1, 2);
        cases.push_back(c);
    }
    return cases;
}

class PsdModes : public ::testing::TestWithParam<ModeCase>
{
};

// Both compressions must decode to the same pixels, so a failure under one of them points at the
// unpacking rather than the colour handling.
TEST_P(PsdModes, ReadsMergedImageRawAndPackBits)
{
    for (quint16 compression : { 0, 1 }) {
        SCOPED_TRACE(compression == 0 ? "raw" : "PackBits");
        // A copy, because the parameter is shared and const while the compression has to change.
        PsdFixture f = GetParam().fixture;
        f.compression = compression;
        const QByteArray file = writePsd(f);
        ASSERT_TRUE(isPsd(file));
        const DecodedPicture p = readPsd(file, maxPixels);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.image.format(), GetParam().format);
        // Stops the test on a wrong size, since the loops below would otherwise look up pixels
        // that the expected colours do not cover.
        ASSERT_EQ(p.image.size(), QSize(int(f.width), int(f.height)));
        for (int y = 0; y < p.image.height(); ++y) {
            for (int x = 0; x < p.image.width(); ++x) {
                EXPECT_EQ(p.image.pixelColor(x, y), GetParam().expected(x, y)) << "at " << x << ", " << y;
            }
        }
    }
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Psd, PsdModes, ::testing::ValuesIn(modeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The valid 5 × 3 document that the metadata, refusal and bound tests start from.
PsdFixture smallRgb()
{
    return picture(5, 3, 8, 3, { red, green, blue });
}

// The sRGB transfer curve from linear light to 0..1, straight near black and a power curve above;
// 0.2140 comes out at about 0.5. Values outside 0..1 are clamped, but NaN must be replaced by the
// caller first.
double srgbEncoded(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Lab documents: neutral values are the CIE lightness curve in sRGB; sRGB's primaries, stored as
// their D50 Lab values, come back as themselves.
TEST(PsdColour, LabIsConvertedToSRGB)
{
    struct Case
    {
        int l, a, b; // as stored: 0..255
        QColor expected;
        int tolerance;
    };
    std::vector<Case> cases;
    for (int l : { 0, 1, 37, 128, 200, 254, 255 }) {
        const double fy = (l * 100.0 / 255 + 16) / 116;
        // The inverse of the CIE lightness curve: a cube above 6/29 and a straight line below,
        // which the stored values 0 and 1 reach. For l = 128, fy is about 0.571 and y about 0.186,
        // which encodes to 119.
        const double y = fy > 6.0 / 29 ? fy * fy * fy : 3 * (6.0 / 29) * (6.0 / 29) * (fy - 4.0 / 29);
        const int v = int(std::lround(srgbEncoded(y) * 255));
        // 128 is the stored zero of both a and b, so the colour is neutral and its three
        // components are equal.
        cases.push_back({ l, 128, 128, QColor(v, v, v), 1 });
    }
    for (const Case &c : cases) {
        PsdFixture f = picture(1, 1, 8, 9,
                               { [&](int, int) { return c.l; }, [&](int, int) { return c.a; },
                                 [&](int, int) {
                                     return c.b;
                                 } });
        const DecodedPicture p = readPsd(writePsd(f), maxPixels);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        const QColor seen = p.image.pixelColor(0, 0);
        EXPECT_NEAR(seen.red(), c.expected.red(), c.tolerance) << c.l << " " << c.a << " " << c.b;
        EXPECT_NEAR(seen.green(), c.expected.green(), c.tolerance) << c.l << " " << c.a << " " << c.b;
        EXPECT_NEAR(seen.blue(), c.expected.blue(), c.tolerance) << c.l << " " << c.a << " " << c.b;
    }
    // The primaries at 16 bits: 8-bit Lab steps are coarse where sRGB's curve is steepest.
    struct Primary
    {
        double l, a, b;
        QColor expected;
    };
    const Primary primaries[] = {
        { 54.2905, 80.8049, 69.8910, QColor(255, 0, 0) },
        { 87.8185, -79.2711, 80.9946, QColor(0, 255, 0) },
        { 29.5683, 68.2874, -112.0297, QColor(0, 0, 255) },
    };
    for (const Primary &c : primaries) {
        // Lightness 0..100 and a, b from -128 to 127 are each spread over 0..65535. An a of
        // 80.8049 is stored as 208.8049 * 257, rounded to 53663.
        const int l = int(std::lround(c.l / 100 * 65535)), a = int(std::lround((c.a + 128) / 255 * 65535)),
                  b = int(std::lround((c.b + 128) / 255 * 65535));
        const DecodedPicture p
            = readPsd(writePsd(picture(1, 1, 16, 9,
                                       { [&](int, int) { return l; }, [&](int, int) { return a; },
                                         [&](int, int) {
                                             return b;
                                         } })),
                      maxPixels);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        const QColor seen = p.image.pixelColor(0, 0);
        EXPECT_NEAR(seen.red(), c.expected.red(), 2) << c.l;
        EXPECT_NEAR(seen.green(), c.expected.green(), 2) << c.l;
        EXPECT_NEAR(seen.blue(), c.expected.blue(), 2) << c.l;
    }
}

// 32-bit documents hold linear light: encoded as sRGB, clamped to 0..1, NaN as 0.
TEST(PsdColour, FloatLightIsEncodedAsSRGB)
{
    // One pixel per value: both ends, the point where the sRGB curve changes from line to power,
    // two mid values, then too bright, negative and NaN.
    const float values[] = { 0.0f, 0.0031308f, 0.2140f, 0.5f, 1.0f, 2.5f, -1.0f, std::nanf("") };
    // Filled in by hand because the samples that picture() takes return integers.
    PsdFixture f;
    f.width = 8;
    f.height = 1;
    f.depth = 32;
    f.mode = 1;
    QByteArray plane;
    for (float v : values) {
        quint32 bits;
        // Copies the bit pattern of the float, so that it can be written in big-endian order;
        // converting the value would lose the fraction.
        std::memcpy(&bits, &v, 4);
        putBigEndian(plane, bits, 4);
    }
    f.channels = { plane };
    const DecodedPicture p = readPsd(writePsd(f), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    for (int x = 0; x < 8; ++x) {
        const double v = std::isnan(values[x]) ? 0.0 : values[x];
        // The tolerance is one step of a 16-bit channel, so a result rounded to 8 bits would fail
        // for the mid values.
        EXPECT_NEAR(p.image.pixelColor(x, 0).redF(), srgbEncoded(v), 1.0 / 65535) << x;
    }
}

// Saved without "maximize compatibility": the version flag says so, but the image data is there.
TEST(PsdMetadata, MergedImageIsReadWhateverTheCompatibilityFlagSays)
{
    for (bool flag : { false, true }) {
        PsdFixture f = smallRgb();
        f.resources.push_back(versionInfoResource(flag));
        const DecodedPicture p = readPsd(writePsd(f), maxPixels);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.image.pixelColor(1, 2), QColor(red(1, 2), green(1, 2), blue(1, 2))) << flag;
    }
}

TEST(PsdMetadata, AttachesIccProfileAndResolution)
{
    // Deliberately not sRGB, so that a reader which ignored the profile and assumed sRGB would
    // fail.
    const QColorSpace p3(QColorSpace::DisplayP3);
    PsdFixture f = smallRgb();
    f.resources.push_back({ 1039, p3.iccProfile() });
    QByteArray resolution;
    // One pass each for the horizontal and vertical resolution: a 16.16 fixed-point number, hence
    // the shift by 16, followed by two 2-byte unit fields.
    for (int i = 0; i < 2; ++i) {
        putBigEndian(resolution, 300u << 16, 4); // 300 pixels per inch
        putBigEndian(resolution, 1, 2);
        putBigEndian(resolution, 1, 2);
    }
    f.resources.push_back({ 1005, resolution });
    const DecodedPicture p = readPsd(writePsd(f), maxPixels);
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.image.colorSpace(), p3);
    // 300 pixels per inch divided by 0.0254 metres per inch is 11811.02, rounded to a whole
    // number.
    EXPECT_EQ(p.image.dotsPerMeterX(), 11811);
    EXPECT_EQ(p.image.dotsPerMeterY(), 11811);

    // A CMYK document's profile does not describe the RGB that the reader makes.
    PsdFixture cmyk = picture(1, 1, 8, 4, { green, green, green, green });
    cmyk.resources.push_back({ 1039, p3.iccProfile() });
    const DecodedPicture converted = readPsd(writePsd(cmyk), maxPixels);
    ASSERT_TRUE(converted.ok());
    EXPECT_FALSE(converted.image.colorSpace().isValid());
}

struct Refusal
{
    const char *name;
    QByteArray file;
    QString reason; // contained in the error
};

std::vector<Refusal> refusals()
{
    // Applies one change to a fresh valid document, so the refusal can be put down to that change
    // alone.
    const auto with = [](const std::function<void(PsdFixture &)> &change) {
        PsdFixture f = smallRgb();
        change(f);
        return writePsd(f);
    };
    QByteArray badRun = with([](PsdFixture &f) { f.compression = 1; });
    // The offset adds the 26-byte header, three empty sections of a 4-byte length each, the 2-byte
    // compression field and nine 2-byte row counts, which makes 58. It holds only while smallRgb()
    // has no resources, layers or colour data. A PackBits header of 127 announces 128 literal
    // bytes, but a row has 5.
    badRun[26 + 4 + 4 + 4 + 2 + 3 * 3 * 2] = char(127); // the first row's first run overruns the row

    const QString noMergedImage = QStringLiteral("the Photoshop file has no merged image");
    return {
        { "Empty", QByteArray(), "the file is empty" },
        { "NotPhotoshop", QByteArray("GIF89a\x01\x00\x01\x00", 10), "not a Photoshop file" },
        { "UnknownVersion", with([](PsdFixture &f) { f.version = 3; }), "not a Photoshop file" },
        { "Absurd", with([](PsdFixture &f) { f.width = f.height = 100000; }),
          QStringLiteral(
              "the picture is 100000 × 100000 pixels, more than the 250 megapixels Lustrava opens") },
        { "ZeroWidth", with([](PsdFixture &f) { f.width = 0; }), QStringLiteral("0 × 3 pixels") },
        { "NoImageDataSection", with([](PsdFixture &f) { f.imageData = false; }), noMergedImage },
        { "OnlyCompressionField", with([](PsdFixture &f) {
              // The header still promises three channels, so the refusal has to come from the
              // absent pixels and not from the channel count.
              f.headerChannels = 3;
              f.channels.clear();
          }),
          noMergedImage },
        { "AllRowsEmpty", with([](PsdFixture &f) {
              f.compression = 1;
              f.channels.assign(3, QByteArray());
          }),
          noMergedImage },
        { "ShortRawPlane", with([](PsdFixture &f) { f.channels[2].chop(1); }),
          "ends before its picture does" },
        { "OverrunningRun", badRun, "corrupt" },
        { "NoChannels", with([](PsdFixture &f) { f.headerChannels = 0; }), "0 channels" },
        { "TooFewChannels", with([](PsdFixture &f) { f.headerChannels = 2; }), "too few" },
        { "CmykDepth32", with([](PsdFixture &f) {
              // The fixture still holds three 8-bit planes, so the unsupported depth must be
              // reported ahead of any complaint about missing data.
              f.depth = 32;
              f.mode = 4;
          }),
          "32-bit Photoshop pictures in CMYK mode" },
        { "LabDepth32", with([](PsdFixture &f) {
              f.depth = 32;
              f.mode = 9;
          }),
          "32-bit Photoshop pictures in Lab mode" },
        { "Depth7", with([](PsdFixture &f) { f.depth = 7; }), "depth 7" },
        { "Multichannel", with([](PsdFixture &f) { f.mode = 7; }), "multichannel" },
        { "UnknownMode", with([](PsdFixture &f) { f.mode = 5; }), "colour mode (5)" },
        { "IndexedWithoutPalette", with([](PsdFixture &f) { f.mode = 2; }), "no colour table" },
        { "Zip", with([](PsdFixture &f) { f.compression = 2; }), "ZIP" },
        { "UnknownCompression", with([](PsdFixture &f) { f.compression = 9; }), "compression 9" },
    };
}

class PsdRefusals : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(PsdRefusals, SaysWhy)
{
    const DecodedPicture p = readPsd(GetParam().file, maxPixels);
    EXPECT_FALSE(p.ok());
    // A refusal must not hand back a partly decoded picture along with its error.
    EXPECT_TRUE(p.image.isNull());
    EXPECT_TRUE(p.error.contains(GetParam().reason)) << p.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Psd, PsdRefusals, ::testing::ValuesIn(refusals()),
                         [](const auto &info) { return std::string(info.param.name); });

// Profile, layer count, four 16-bit channels and, in one pass, row counts give the cuts every kind
// of section to fall in. The image data comes last in the file, so losing even the final byte,
// which belongs to the fourth channel, must be refused.
TEST(PsdTruncation, EveryPrefixIsRefused)
{
    for (quint16 compression : { 0, 1 }) {
        PsdFixture f = picture(5, 3, 16, 3, { red, green, blue, red });
        f.compression = compression;
        f.resources.push_back({ 1039, QColorSpace(QColorSpace::SRgb).iccProfile() });
        f.layerSection = layerCountSection(-1);
        const QByteArray file = writePsd(f);
        // Shows that the whole file is readable, as otherwise every prefix could be refused for
        // some unrelated reason.
        ASSERT_TRUE(readPsd(file, maxPixels).ok());
        for (qsizetype n = 0; n < file.size(); ++n) {
            const DecodedPicture p = readPsd(file.left(n), maxPixels);
            EXPECT_FALSE(p.ok()) << "prefix of " << n << " bytes";
            EXPECT_FALSE(p.error.isEmpty());
        }
    }
}

// The bound is inclusive: 5 × 3 is 15 pixels, which passes at 15 and fails at 14. The message
// gives this small bound in pixels, where the 250,000,000 bound is worded in megapixels.
TEST(PsdBound, RefusesWhatExceedsTheCallersBound)
{
    const QByteArray file = writePsd(smallRgb());
    EXPECT_TRUE(readPsd(file, 15).ok());
    const DecodedPicture p = readPsd(file, 14);
    EXPECT_EQ(p.error, QStringLiteral("the picture is 5 × 3 pixels, more than the 14 pixels Lustrava opens"));
}

} // namespace

// Writes the fuzzers' seed corpus: a few small, valid inputs per target, all made here.
//   lustrava_fuzz_seeds OUTPUT_DIR    writes OUTPUT_DIR/<target>/<name>
#include "GeneratedPictures.h"
#include "GeneratedWebP.h"
#include "PsdWriter.h"
#include "platform/SettingsStore.h"
#include "platform/TiffCodec.h"
#include "platform/codecs/Jpeg2000.h"
#include "render/ReflectionSettings.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Set once in main before the first seed function runs; put and formatSeeds resolve their paths
// against it.
QDir output;
// Counted by put alone and turned into the exit status at the end, so one bad seed does not stop
// the others.
int failures = 0;

// Empty data counts as a failure. The encoders' callers rely on this: they pass on an empty array
// when encoding fails, and the failure is counted here. The target's folder is made on demand and
// a seed of the same name is replaced.
void put(const char *target, const QString &name, const QByteArray &data)
{
    output.mkpath(QLatin1String(target));
    QFile file(output.filePath(QLatin1String(target) + u'/' + name));
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(data) != data.size()) {
        std::fprintf(stderr, "could not write the seed %s/%s\n", target, qPrintable(name));
        ++failures;
    }
}

// Drawn in ARGB32, where setPixel takes the colour as it is, and converted at the end. The left
// half is opaque and the right half has opacity 96: at width 8, columns 0 to 3 and 4 to 7. Red and
// green stay below 255, as x never reaches width: column 7 of 8 gives 7 * 255 / 8 = 223.
QImage gradient(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 128, x < width / 2 ? 255 : 96));
    return image.convertToFormat(format);
}

// --- Photoshop ---

QByteArray plane(int width, int height, int depth, const std::function<int(int, int)> &value)
{
    QByteArray out;
    // At depth 1 the callback is asked for whole packed bytes, and its first argument is the
    // byte's index in the row, not a pixel's column.
    if (depth == 1) {
        for (int y = 0; y < height; ++y)
            for (qint64 b = 0; b < psdRowBytes(1, quint32(width)); ++b)
                out.append(char(value(int(b), y)));
        return out;
    }
    // Samples follow each other without row padding, one byte at depth 8 and two at depth 16, the
    // high byte first.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            putBigEndian(out, quint64(value(x, y)), depth / 8);
    return out;
}

// Builds one plane per channel from a fixed pattern, so the seeds are the same on every run.
// Channels differ by 70: at depth 8, the sample at x 3, y 2 is 250 in channel 1 and 320 % 256 = 64
// in channel 2.
PsdFixture psdPicture(int width, int height, int depth, quint16 mode, int channels)
{
    PsdFixture f;
    f.width = quint32(width);
    f.height = quint32(height);
    f.depth = quint16(depth);
    f.mode = mode;
    const int max = depth == 16 ? 65535 : 255;
    for (int c = 0; c < channels; ++c)
        f.channels.push_back(plane(width, height, depth, [&](int x, int y) {
            // The first two samples of a row are at full value. At depth 1 these are two bytes, so
            // the row's first 16 bits are all ones.
            return x < 2 ? max : (40 * x + 30 * y + 70 * c) % (max + 1);
        }));
    return f;
}

// Each seed starts from psdPicture and changes only the fields its variant needs. The mode numbers
// are Photoshop's own, as the file names show: 0 for bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK and
// 8 duotone.
void psdSeeds()
{
    put("psd", "rgb8-raw.psd", writePsd(psdPicture(5, 3, 8, 3, 3)));
    PsdFixture packed = psdPicture(9, 4, 8, 3, 3);
    packed.compression = 1;
    put("psd", "rgb8-packbits.psd", writePsd(packed));

    PsdFixture alpha = psdPicture(6, 3, 16, 3, 4);
    alpha.compression = 1;
    // A negative layer count marks the first extra channel as the merged picture's transparency,
    // here the fourth channel.
    alpha.layerSection = layerCountSection(-1);
    put("psd", "rgba16-matted.psd", writePsd(alpha));

    PsdFixture tagged = psdPicture(4, 2, 16, 1, 2);
    // Put together by hand because the layer count sits in a tagged block behind two empty
    // sections.
    QByteArray section;
    putBigEndian(section, 0, 4); // no layer info of its own
    putBigEndian(section, 0, 4); // global layer mask
    section.append("8BIMLr16");
    // The length of the block's data, which must match the two-byte count that follows.
    putBigEndian(section, 2, 4);
    putBigEndian(section, 1, 2); // one layer: the extra channel is a selection
    tagged.layerSection = section;
    put("psd", "gray16-tagged-layers.psd", writePsd(tagged));

    put("psd", "bitmap.psd", writePsd(psdPicture(11, 3, 1, 0, 1)));
    put("psd", "duotone.psd", writePsd(psdPicture(3, 3, 8, 8, 1)));

    // Five channels: the four inks and one for opacity.
    PsdFixture cmyk = psdPicture(5, 2, 8, 4, 5);
    cmyk.compression = 1;
    put("psd", "cmyk-alpha.psd", writePsd(cmyk));

    PsdFixture indexed = psdPicture(4, 4, 8, 2, 1);
    // A palette of 256 entries with 3 components each, so any 8-bit sample is a valid index. Only
    // the low byte of i * 7 is kept: 37 * 7 = 259 is stored as 3.
    indexed.colourModeData = QByteArray(768, '\0');
    for (int i = 0; i < 768; ++i)
        indexed.colourModeData[i] = char(i * 7);
    QByteArray transparent;
    putBigEndian(transparent, 3, 2);
    indexed.resources.push_back({ 1047, transparent });
    put("psd", "indexed-transparent.psd", writePsd(indexed));

    PsdFixture large = psdPicture(7, 3, 8, 3, 3);
    // Version 2 is the PSB form, whose length fields for the layer section and the packed rows are
    // wider than a PSD's.
    large.version = 2;
    large.compression = 1;
    large.layerSection = layerCountSection(0, 2);
    put("psd", "psb-packbits.psb", writePsd(large));

    PsdFixture described = psdPicture(4, 3, 8, 3, 3);
    QByteArray resolution;
    // Resolutions are 16.16 fixed-point numbers: 300 is stored as 300 * 65536 = 19660800.
    putBigEndian(resolution, 300u << 16, 4);
    putBigEndian(resolution, 1, 4);
    putBigEndian(resolution, 300u << 16, 4);
    putBigEndian(resolution, 1, 4);
    described.resources.push_back({ 1005, resolution });
    described.resources.push_back({ 1039, QColorSpace(QColorSpace::DisplayP3).iccProfile() });
    described.resources.push_back(versionInfoResource(true));
    put("psd", "rgb-profile-resolution.psd", writePsd(described));
}

// --- JPEG 2000 ---

// The contiguous codestream box of a JP2 file: a raw codestream.
QByteArray codestreamOf(const QByteArray &jp2)
{
    // A box's type follows its four-byte length, so a match before offset 4 cannot be one. The
    // length itself is not read and everything up to the end is taken, so the codestream box must
    // be the last in the file. No match gives an empty array, which put counts as a failure.
    const qsizetype at = jp2.indexOf("jp2c");
    return at < 4 ? QByteArray() : jp2.mid(at + 4);
}

void jpeg2000Seeds()
{
    struct Case
    {
        const char *name;
        QImage image;
        double quality;
        bool lossless;
    };
    // One grey, one lossy, one with opacity and one with a colour profile, each small enough to be
    // a useful starting point.
    const Case cases[] = {
        { "gray-lossless.jp2", gradient(8, 8, QImage::Format_Grayscale8), 1, true },
        { "rgb-lossy.jp2", gradient(16, 12, QImage::Format_RGB888), 0.5, false },
        { "rgba-lossless.jp2", gradient(12, 9, QImage::Format_ARGB32), 1, true },
        { "rgb-p3.jp2",
          [] {
              QImage i = gradient(9, 7, QImage::Format_RGB32);
              // Only attaches the profile; the pixel values stay as gradient drew them.
              i.setColorSpace(QColorSpace::DisplayP3);
              return i;
          }(),
          0.9, false },
    };
    for (const Case &c : cases) {
        const Result<QByteArray> written = writeJpeg2000(c.image, c.quality, c.lossless);
        if (!written)
            std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(written.reason()));
        // After a refusal this is empty; the reason is printed above and put adds to the count.
        const QByteArray jp2 = written.valueOr({});
        put("jpeg2000", QLatin1String(c.name), jp2);
        if (c.lossless && c.image.format() == QImage::Format_Grayscale8)
            put("jpeg2000", QStringLiteral("gray.j2k"), codestreamOf(jp2));
    }
}

// --- Sounds, written by libsndfile into memory ---

struct Memory
{
    // The bytes written so far and the position of the next access; the callbacks in soundFile
    // work on one of these through their user pointer.
    QByteArray data;
    sf_count_t pos = 0;
};

QByteArray soundFile(int format, int channels, int rate, int frames)
{
    Memory m;
    // Filled by position, so the order must stay libsndfile's: length, seek, read, write, tell.
    SF_VIRTUAL_IO io {
        [](void *u) -> sf_count_t { return static_cast<Memory *>(u)->data.size(); },
        [](sf_count_t offset, int whence, void *u) -> sf_count_t {
            auto *m = static_cast<Memory *>(u);
            // With 100 bytes held, SEEK_END and an offset of -10 give 90. Any other origin than
            // the current position or the end counts from 0.
            m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0) + offset;
            return m->pos;
        },
        [](void *dest, sf_count_t count, void *u) -> sf_count_t {
            auto *m = static_cast<Memory *>(u);
            // Limits a read to what is left: at position 90 of 100, a request for 20 gives 10, and
            // one at or past the end gives 0.
            const sf_count_t n
                = std::max<sf_count_t>(0, std::min<sf_count_t>(count, m->data.size() - m->pos));
            std::memcpy(dest, m->data.constData() + m->pos, size_t(n));
            m->pos += n;
            return n;
        },
        [](const void *src, sf_count_t count, void *u) -> sf_count_t {
            auto *m = static_cast<Memory *>(u);
            // Grows the array only when the write passes its end. Writes further back replace
            // bytes in place, as libsndfile needs when it goes back to fill in header sizes.
            if (m->pos + count > m->data.size())
                m->data.resize(qsizetype(m->pos + count));
            std::memcpy(m->data.data() + m->pos, src, size_t(count));
            m->pos += count;
            return count;
        },
        [](void *u) -> sf_count_t { return static_cast<Memory *>(u)->pos; },
    };
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!file)
        return {};
    // The peak chunk holds a time stamp; without it the seeds come out the same every time.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Samples are interleaved, and the sine runs over all of them, so in stereo the two sides are
    // one step apart. The peak of 12000 fits a short; sample 1 is 12000 * sin(0.3), cut to 3546.
    std::vector<short> samples(size_t(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(12000 * std::sin(double(i) * 0.3));
    // Counts frames, not samples: a stereo frame is two shorts.
    sf_writef_short(file, samples.data(), frames);
    // Closing completes the header, so the bytes may be taken only after this.
    sf_close(file);
    return m.data;
}

void soundSeeds()
{
    put("sound", "mono16.aiff", soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, 40));
    put("sound", "stereo24.aiff", soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 22050, 24));
    put("sound", "mono8.aiff", soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 11025, 32));
    put("sound", "float.aiff", soundFile(SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 44100, 16));
    put("sound", "ulaw.aifc", soundFile(SF_FORMAT_AIFF | SF_FORMAT_ULAW, 2, 8000, 20));
    put("sound", "mono16.wav", soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 30));
}

// --- Pictures through Qt's image I/O ---

QByteArray qtFile(const QImage &image, const char *format,
                  const std::function<void(QImageWriter &)> &setup = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // An empty function tests false, which makes the setup optional. It has to run before write,
    // as the options apply to the picture written next.
    if (setup)
        setup(writer);
    if (!writer.write(image))
        std::fprintf(stderr, "Qt could not write %s: %s\n", format, qPrintable(writer.errorString()));
    return buffer.data();
}

void pictureSeeds()
{
    const QImage rgba = gradient(8, 6, QImage::Format_ARGB32);
    const QImage rgb = gradient(10, 7, QImage::Format_RGB32);
    put("picture", "rgba.png", qtFile(rgba, "png"));
    put("picture", "gray.png", qtFile(gradient(6, 5, QImage::Format_Grayscale8), "png"));
    put("picture", "indexed.png", qtFile(rgb.convertToFormat(QImage::Format_Indexed8), "png"));
    // A copy, so that the profile is not attached to the picture the later seeds use.
    QImage p3 = rgb;
    p3.setColorSpace(QColorSpace::DisplayP3);
    put("picture", "display-p3.png", qtFile(p3, "png"));
    put("picture", "baseline.jpg", qtFile(rgb, "jpeg", [](QImageWriter &w) { w.setQuality(50); }));
    put("picture", "progressive.jpg",
        qtFile(gradient(16, 16, QImage::Format_RGB32), "jpeg", [](QImageWriter &w) {
            w.setQuality(40);
            w.setProgressiveScanWrite(true);
        }));
    put("picture", "rotated.jpg", qtFile(rgb, "jpeg", [](QImageWriter &w) {
            w.setQuality(30);
            w.setTransformation(QImageIOHandler::TransformationRotate90);
        }));
    put("picture", "rgb.bmp", qtFile(gradient(5, 3, QImage::Format_RGB32), "bmp"));
    put("picture", "mono.bmp",
        qtFile(gradient(9, 4, QImage::Format_RGB32).convertToFormat(QImage::Format_Mono), "bmp"));
    put("picture", "qt.tif", qtFile(rgba, "tiff", [](QImageWriter &w) { w.setCompression(1); }));
    // The premultiplied layout is made once and encoded with three compressions; a refused
    // encoding becomes an empty array for put to count.
    const QImage premultiplied = rgba.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    put("picture", "ours-lzw.tif", TiffCodec::encode(premultiplied, TiffCodec::Compression::LZW).valueOr({}));
    put("picture", "ours-packbits.tif",
        TiffCodec::encode(premultiplied, TiffCodec::Compression::PackBits).valueOr({}));
    put("picture", "ours-deflate.tif",
        TiffCodec::encode(premultiplied, TiffCodec::Compression::Deflate).valueOr({}));
}

// --- Settings files ---

void settingsSeeds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.conf"));
    {
        // The scope ends the store before its file is read back below.
        SettingsStore store(path);
        for (const ReflectionSetting &s : reflectionSettings) {
            const QString key = QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
            if (s.type == SettingType::Float)
                store.setFloat(key, s.defaultValue + 0.1f);
            else
                store.setBool(key, true);
        }
        // The comma and the quotes make the store escape the value, so the seed holds an escaped
        // string too.
        store.setString(QStringLiteral("lastFolder"), QStringLiteral("/home/someone/Pictures, \"new\""));
        store.flush();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // If the file could not be opened this is empty, and put reports it.
    put("settings", "written.conf", file.readAll());
    put("settings", "general-group.conf",
        "[General]\nalpha=255\ngradient=1e-3\nperspectiveWidth=\" 12.5 \"\napplyBackgroundColor=1\n");
    // Values that do not fit their keys' types. The doubled backslashes put a backslash and a
    // digit into the file; real NUL bytes would end the literal early.
    put("settings", "wrong-types.conf",
        "alpha=true\noffset=nan\nstart=inf\ngradient=@Variant(\\0\\0\\0\\x87?\\x80\\0\\0)\n"
        "applyBackgroundColor=maybe\nimagePerspective=1, 2\n");
    put("settings", "groups-escapes.conf",
        "; comment\n[a%20b]\nkey\\with\\slash=x\n[General]\nperspectiveHeight=-0\nstart=\"3.40282347e+38\"\n"
        "%U00E9t%E9=\\x263a\n");
}

// --- Command lines, NUL between arguments ---

QByteArray arguments(std::initializer_list<const char *> list)
{
    QByteArray out;
    for (const char *a : list) {
        // The separator goes before every argument but the first: "-h" and "--version" make 2 + 1
        // + 9 = 12 bytes, with no NUL at the end. The test looks at the text so far, so the first
        // argument must not be empty.
        if (!out.isEmpty())
            out.append('\0');
        out.append(a);
    }
    return out;
}

void cliSeeds()
{
    put("cli", "one-output", arguments({ "photo.png", "-o", "out.png" }));
    put("cli", "directory",
        arguments({ "-d", "out", "a.jpg", "b.tif", "--format", "tiff", "-j", "4", "--background", "#ff000080",
                    "--alpha", "100", "--settings" }));
    put("cli", "inline-values",
        arguments({ "--perspective-width=20", "--gradient=7.5", "--output=x.jpeg", "--", "-dash.png" }));
    put("cli", "colour-name",
        arguments({ "--background", "steelblue", "--image-perspective", "0", "in", "-o", "o.bmp" }));
    put("cli", "help", arguments({ "-h", "--version" }));
    // 0 jobs lies below the range of 1 to 256 that cliArguments lets through.
    put("cli", "errors", arguments({ "--jobs", "0", "--offset", "101", "--format", "jp2", "--start" }));
}

// --- HTML text ---

void htmlSeeds()
{
    put("html", "named", "a &amp; b &lt;tag&gt; &quot;q&quot; &apos;s&apos; &AMP &Lt;");
    put("html", "numeric", "&#65;&#x42;&#X43 &#128512; &#x1F600; &#0;");
    // 0xD800 is a lone surrogate and 1114112 is 0x110000, one past the last code point; the others
    // have a sign, no digits or no proper form.
    put("html", "invalid-numbers", "&#xD800; &#-1; &#1114112; &#; &#x; &#zz; &# 12; & alone &");
    // The leading NUL makes htmlEntities take the rest as UTF-16.
    QByteArray utf16(1, '\0');
    // Ends in a low surrogate without its partner, which valid UTF-8 cannot carry.
    const QString wide = QStringLiteral("caf\u00e9 &#x263A; &amp;") + QChar(0xDC00);
    // Two bytes per unit: the 20 units and the marker make 41 bytes, from which the reader gets
    // (41 - 1) / 2 = 20 units again.
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    put("html", "utf16", utf16);
}

} // namespace

// The reading tests' generated set: every BMP, PNG and TIFF variant the readers take, and the
// picture target's files of each format; WebP stills, lossy and lossless, and animations.
void formatSeeds()
{
    for (const GeneratedPicture &p : generatedPictures()) {
        // Any name that starts with neither "bmp" nor "png" is filed under tiff, so a further
        // format in the generated set would need a case here.
        const char *target = p.name.startsWith(QLatin1String("bmp")) ? "bmp"
            : p.name.startsWith(QLatin1String("png"))                ? "png"
                                                                     : "tiff";
        put(target, p.name, p.bytes);
    }
    for (const GeneratedPicture &p : generatedWebPs())
        put("webp", p.name, p.bytes);
    put("webp", QStringLiteral("webp-lossy-opaque.webp"), webpLossy("lossy", 13, 9, 501, false).bytes);
    put("webp", QStringLiteral("webp-lossy-alpha.webp"), webpLossy("lossy", 9, 7, 502, true).bytes);
    // Reads the picture folder back from disk, so pictureSeeds must have run before. "rgba.png" is
    // copied to png as "picture-rgba.png", while a .jpg has no target of its own and is passed
    // over.
    const QDir pictures(output.filePath(QStringLiteral("picture")));
    for (const QFileInfo &info : pictures.entryInfoList(QDir::Files)) {
        const QString suffix = info.suffix();
        const char *target = suffix == QLatin1String("bmp") ? "bmp"
            : suffix == QLatin1String("png")                ? "png"
            : suffix == QLatin1String("tif")                ? "tiff"
                                                            : nullptr;
        QFile file(info.filePath());
        if (target && file.open(QIODevice::ReadOnly))
            put(target, QStringLiteral("picture-") + info.fileName(), file.readAll());
    }
}

int main(int argc, char **argv)
{
    // Must be set before the application object is made, which picks its platform then; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object has removed Qt's own options from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    output = QDir(QString::fromLocal8Bit(argv[1]));
    // formatSeeds has to follow pictureSeeds; the others do not depend on each other.
    psdSeeds();
    jpeg2000Seeds();
    soundSeeds();
    pictureSeeds();
    formatSeeds();
    settingsSeeds();
    cliSeeds();
    htmlSeeds();
    return failures == 0 ? 0 : 1;
}

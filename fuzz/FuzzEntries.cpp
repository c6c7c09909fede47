/*
 * Turns raw bytes into calls on the picture codecs, the sound loader, the settings store, the
 * argument parser and the entity decoder, and puts any broken promise into words. The codec
 * entries share checkDecoded; the entries that go through PictureIO share checkRead, most of them
 * after forcing a signature. The settings entry makes a round trip through a file instead. Calls
 * are independent but for one temporary folder and one log hook that last as long as the process,
 * so settingsFile must not run twice at once.
 */
#include "FuzzEntries.h"

#include "adapters/audio/Sound.h"
#include "cli/CliOptions.h"
#include "library/support/NSStringExtensions.h"
#include "library/text/SystemLog.h"
#include "platform/PictureIO.h"
#include "platform/SettingsStore.h"
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Psd.h"
#include "render/ReflectionSettings.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <map>
#include <variant>

namespace lustrava::fuzz {

namespace {

// Copies the input, so that withSignature can change its bytes while the caller's data stays as it
// was.
QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString checkDecoded(const DecodedPicture &picture, const char *reader)
{
    // The two tests agree in just the bad cases: no error and no picture, or an error together
    // with a picture.
    if (picture.error.isEmpty() == picture.image.isNull())
        return QStringLiteral("%1 gave %2")
            .arg(QLatin1String(reader),
                 picture.image.isNull() ? QStringLiteral("neither picture nor reason")
                                        : QStringLiteral("a picture and a reason"));
    // Widened before the product is taken: 65536 × 65536 would not fit an int.
    if (!picture.image.isNull() && qint64(picture.image.width()) * picture.image.height() > fuzzMaxPixels)
        return QStringLiteral("%1 gave a picture over the bound").arg(QLatin1String(reader));
    return {};
}

QString settingKey(const ReflectionSetting &s)
{
    // The length is passed along, so nothing depends on a NUL after the key.
    return QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
}

} // namespace

QString psd(const uint8_t *data, size_t size)
{
    return checkDecoded(readPsd(bytes(data, size), fuzzMaxPixels), "readPsd");
}

QString jpeg2000(const uint8_t *data, size_t size)
{
    const QByteArray file = bytes(data, size);
    // Taken from the length, so no byte of the file is spent on the choice: 1001 bytes give a
    // reduction of 1.
    const int reduction = int(size % 4);
    const DecodedPicture picture = readJpeg2000(file, fuzzMaxPixels, reduction);
    if (const QString problem = checkDecoded(picture, "readJpeg2000"); !problem.isEmpty())
        return problem;
    // An invalid size is accepted by itself, since the headers may be unreadable. A valid one with
    // a zero side is not, and neither is an invalid one beside a successful full read, which fails
    // the comparison below.
    const QSize full = jpeg2000Size(file);
    if (full.isValid() && full.isEmpty())
        return QStringLiteral("jpeg2000Size gave an empty size");
    // Sub-sampled components are stretched: a full read has the size the headers give.
    if (picture.ok() && reduction == 0 && picture.image.size() != full)
        return QStringLiteral("readJpeg2000 gave %1 × %2 for a picture of %3 × %4")
            .arg(picture.image.width())
            .arg(picture.image.height())
            .arg(full.width())
            .arg(full.height());
    return {};
}

QString sound(const uint8_t *data, size_t size)
{
    const std::shared_ptr<Sound> sound = Sound::fromData(bytes(data, size));
    // Null is the loader's refusal and passes; only a sound that was handed out must have channels
    // and frames.
    if (sound && (!sound->isValid() || sound->channels() <= 0 || sound->frames() <= 0))
        return QStringLiteral("Sound::fromData gave a sound without frames");
    return {};
}

namespace {

// What must hold for any picture read: a picture or a reason, in the result layout, within the
// bound, premultiplied colours no brighter than their opacity, and the same bytes when read again
// (a pixel that came from uninitialised memory would differ).
QString checkRead(const QByteArray &file, size_t size)
{
    static const QSize bounds[] = { QSize(), QSize(1, 1), QSize(40, 30) };
    const QSize bound = bounds[size % 3];
    const Result<QImage> result = PictureIO::readData(file, bound, fuzzMaxPixels);
    if (result.ok() == !result.reason().isEmpty())
        return result.ok() ? QStringLiteral("readData gave a picture and a reason")
                           : QStringLiteral("readData gave neither picture nor reason");
    if (!result.ok())
        return {};
    const QImage &image = *result;
    if (image.format() != QImage::Format_RGBA8888_Premultiplied || image.colorSpace().isValid())
        return QStringLiteral("readData gave a picture outside the result layout");
    if (qint64(image.width()) * image.height() > fuzzMaxPixels)
        return QStringLiteral("readData gave a picture over the bound");
    for (int y = 0; y < image.height(); ++y) {
        // The format check has to come first: this walk takes four bytes for a pixel, with the
        // opacity last.
        const uchar *p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
                return QStringLiteral("readData gave a colour brighter than its opacity at (%1, %2)")
                    .arg(x)
                    .arg(y);
    }
    const Result<QImage> again = PictureIO::readData(file, bound, fuzzMaxPixels);
    if (!again.ok() || *again != image)
        return QStringLiteral("reading the same bytes twice gave different pictures");
    return {};
}

// Overwrites the start of the input and pads only when it is shorter than the signature: with
// "RIFF", "ABCDEF" becomes "RIFFEF" and "AB" becomes "RIFF". Callers still hand checkRead the
// input's own size, so padding does not change which bound is chosen.
QByteArray withSignature(const uint8_t *data, size_t size, const QByteArray &signature)
{
    QByteArray file = bytes(data, size);
    if (file.size() < signature.size())
        file.resize(signature.size(), '\0');
    file.replace(0, signature.size(), signature);
    return file;
}

} // namespace

QString pictureData(const uint8_t *data, size_t size)
{
    const QByteArray file = bytes(data, size);
    // The codecs of our own have their own fuzzers.
    if (isPsd(file) || isJpeg2000(file))
        return {};
    return checkRead(file, size);
}

QString bmp(const uint8_t *data, size_t size)
{
    return checkRead(withSignature(data, size, "BM"), size);
}

QString png(const uint8_t *data, size_t size)
{
    return checkRead(withSignature(data, size, QByteArray("\x89PNG\r\n\x1a\n", 8)), size);
}

QString tiff(const uint8_t *data, size_t size)
{
    const QByteArray file = bytes(data, size);
    // The lengths are spelled out because these signatures contain a NUL, where a plain literal
    // would end. A file that already starts with the classic little-endian signature falls through
    // and has the same bytes written over it.
    if (file.startsWith(QByteArray("MM\0*", 4)) || file.startsWith(QByteArray("II+\0", 4))
        || file.startsWith(QByteArray("MM\0+", 4)))
        return checkRead(file, size);
    return checkRead(withSignature(data, size, QByteArray("II*\0", 4)), size);
}

QString webp(const uint8_t *data, size_t size)
{
    // The RIFF size field is the fuzzer's: it decides whether the data counts as cut short.
    QByteArray file = withSignature(data, size, "RIFF");
    // Makes room for the tag at 8 to 11. The input "abcde" ends up as "RIFFe", three zero bytes
    // and "WEBP".
    if (file.size() < 12)
        file.resize(12, '\0');
    file.replace(8, 4, "WEBP");
    return checkRead(file, size);
}

QString settingsFile(const uint8_t *data, size_t size)
{
    // Kept for the whole process, so a run makes one folder, not one per input; the file in it is
    // truncated each time.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.conf"));
    {
        // The inner scope closes the file, and so writes out its buffer, before the store opens
        // the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes(data, size)) != qint64(size))
            return {}; // the machine's trouble, not the store's
    }
    using Value = std::variant<float, bool>;
    std::map<QString, Value> written;
    {
        SettingsStore store(path);
        // The results are dropped: asking for each key is enough to run the conversion code on
        // whatever the file held.
        for (const QString &key : store.keys()) {
            store.stringValue(key);
            store.contains(key);
        }
        for (const ReflectionSetting &s : reflectionSettings) {
            const QString key = settingKey(s);
            if (s.type == SettingType::Float) {
                const std::optional<float> v = store.floatValue(key);
                if (v && !std::isfinite(*v))
                    return QStringLiteral("floatValue(%1) is not finite").arg(key);
                // Every other key is changed, so both kept and rewritten values are flushed.
                const float next = v && (written.size() % 2) ? *v : s.defaultValue;
                store.setFloat(key, next);
                written[key] = next;
            } else {
                // The opposite of what was read, so the stored value really changes. A key without
                // a readable value counts as its default: a default of 1 stores false.
                const bool next = !store.boolValue(key).value_or(s.defaultValue != 0);
                store.setBool(key, next);
                written[key] = next;
            }
        }
        if (!store.flush())
            return {}; // a refusal with a reason is a sound outcome
    }
    // The first store is destroyed by now; this one is opened afresh on the same path.
    const SettingsStore reread(path);
    for (const auto &[key, value] : written) {
        // Floats are compared exactly, so the written text must keep every bit that matters. A
        // value that is missing on the second read compares unequal and is reported too.
        const bool same = std::holds_alternative<float>(value)
            ? reread.floatValue(key) == std::get<float>(value)
            : reread.boolValue(key) == std::get<bool>(value);
        if (!same)
            return QStringLiteral("%1 did not survive a flush").arg(key);
    }
    return {};
}

QString cliArguments(const uint8_t *data, size_t size)
{
    QStringList arguments;
    // Splitting an empty text would give one empty argument, so empty input is kept as an empty
    // list. Two separators in a row do give an empty argument between them.
    if (size > 0) {
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        arguments = text.replace(u'\n', QChar(0)).split(QChar(0));
    }
    const CliParse parse = parseCliArguments(arguments);
    if (!parse.ok()) {
        if (parse.error.trimmed().isEmpty())
            return QStringLiteral("a usage error without words");
        return {};
    }
    const CliOptions &o = parse.options;
    // Neither needs an input or an output, so the checks below do not apply.
    if (o.help || o.version)
        return {};
    // The two emptiness tests are equal when both or neither of output and directory are given;
    // exactly one is required.
    if (o.inputs.isEmpty() || o.output.isEmpty() == o.directory.isEmpty() || o.format.isEmpty())
        return QStringLiteral("accepted arguments without one input and one output");
    if (o.jobs < 1 || o.jobs > 256)
        return QStringLiteral("accepted %1 jobs").arg(o.jobs);
    for (const auto &[key, value] : o.settings) {
        const ReflectionSetting *s = findReflectionSetting(key);
        // Written as a negated range test so that NaN, which fails both comparisons, is reported
        // as well.
        if (!s || !(value >= s->minimum && value <= s->maximum))
            return QStringLiteral("accepted %1 = %2").arg(QString::fromStdString(key)).arg(double(value));
    }
    return {};
}

QString htmlEntities(const uint8_t *data, size_t size)
{
    // The decoder reports numbers without digits; keep those lines out of the machine's log.
    static const bool quiet = [] {
        setSystemLogHook([](const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet);
    QString text;
    if (size > 0 && data[0] == 0) {
        // An odd byte at the end is dropped: 6 bytes leave 5 after the marker, which make 2 units.
        // The copy is bytewise because data + 1 need not be aligned for QChar, and it can bring in
        // lone surrogates.
        text.resize(qsizetype((size - 1) / 2));
        std::memcpy(text.data(), data + 1, size_t(text.size()) * sizeof(QChar));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    const QString decoded = NSStringExtensions::stringByDecodingHTMLEntities(text);
    if (!text.contains(u'&') && decoded != text)
        return QStringLiteral("text without entities changed");
    // An entity takes at least as many units as its character: the 9 of "&#128512;" become a
    // surrogate pair of 2.
    if (decoded.size() > text.size())
        return QStringLiteral("decoding made the text longer");
    return {};
}

} // namespace lustrava::fuzz

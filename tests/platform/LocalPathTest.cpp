// Paths that keep a name's bytes, whatever they are, and files opened by them.
#include "platform/LocalPath.h"
#include "platform/PictureIO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lustrava;

namespace {

QString units(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (char16_t unit : codeUnits)
        text += QChar(unit);
    return text;
}

std::string hex(const QString &text)
{
    std::string out;
    for (QChar unit : text)
        out += QString::number(unit.unicode(), 16).rightJustified(4, u'0').toStdString() + ' ';
    return out;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes += char(value);
    return bytes;
}

// Writes bytes to a file named by bytes, past QFile, which cannot name it.
bool writeNamed(const QByteArray &name, const QByteArray &bytes)
{
    std::FILE *file = std::fopen(name.constData(), "wb");
    if (!file)
        return false;
    const bool written
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && written;
}

} // namespace

// Well-formed UTF-8 decodes as Unicode; each other byte is kept as U+DC00 + its value.
TEST(LocalPath, EveryNameComesBackByteForByte)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString path;
    };
    const Case cases[] = {
        { "ASCII", "photo.png", QStringLiteral("photo.png") },
        { "UTF-8", "caf\xc3\xa9.png", QStringLiteral("caf\u00e9.png") },
        { "Latin-1", "caf\xe9.png", units({ 'c', 'a', 'f', 0xdce9, '.', 'p', 'n', 'g' }) },
        { "four bytes", "\xf0\x9f\x98\x80", units({ 0xd83d, 0xde00 }) },
        { "a pair whose low half looks kept", "\xf0\x9f\x93\xb7", units({ 0xd83d, 0xdcf7 }) },
        { "a byte-order mark", "\xef\xbb\xbfx", units({ 0xfeff, 'x' }) },
        { "overlong slash", "\xc0\xaf", units({ 0xdcc0, 0xdcaf }) },
        { "overlong three", "\xe0\x80\xaf", units({ 0xdce0, 0xdc80, 0xdcaf }) },
        { "encoded surrogate", "\xed\xa0\x80", units({ 0xdced, 0xdca0, 0xdc80 }) },
        { "past U+10FFFF", "\xf4\x90\x80\x80", units({ 0xdcf4, 0xdc90, 0xdc80, 0xdc80 }) },
        { "cut at the end", "a\xe2\x82", units({ 'a', 0xdce2, 0xdc82 }) },
        { "cut before ASCII", "\xe2\x82z", units({ 0xdce2, 0xdc82, 'z' }) },
        { "lone continuation", "\x80", units({ 0xdc80 }) },
        { "0xFF", "\xff", units({ 0xdcff }) },
        { "an escape's own UTF-8", "\xed\xb3\xa9", units({ 0xdced, 0xdcb3, 0xdca9 }) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex(LocalPath::fromNative(c.bytes)), hex(c.path)) << c.what;
        EXPECT_EQ(LocalPath::toNative(c.path), c.bytes) << c.what;
    }
    // What no name gives is encoded as Qt encodes it.
    const QString lone = units({ 'x', 0xd800, 0xdc41 });
    EXPECT_EQ(LocalPath::toNative(lone), lone.toUtf8());
}

// Messages that must not guess write each kept byte as "\xE9" and the rest as it reads.
TEST(LocalPath, EscapedNamesWriteEachKeptByteInHex)
{
    struct Case
    {
        QByteArray bytes;
        QString escaped;
    };
    const Case cases[] = {
        { "photo.png", QStringLiteral("photo.png") },
        { "caf\xc3\xa9.png", QStringLiteral("caf\u00e9.png") },
        { "caf\xe9.png", QStringLiteral("caf\\xE9.png") },
        { "\xf0\x9f\x93\xb7\xe9", QStringLiteral("\U0001F4F7\\xE9") }, // a camera, then a stray byte
        { "\xe9\xf0\x9f\x93\xb7", QStringLiteral("\\xE9\U0001F4F7") },
        { "a\xc0\xaf"
          "b",
          QStringLiteral("a\\xC0\\xAFb") },
        { "\x80\x0a", QStringLiteral("\\x80\n") },
        { "\xef\xbf\xbd", QStringLiteral("\ufffd") }, // U+FFFD itself is UTF-8
        { "", QString() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalPath::escaped(LocalPath::fromNative(c.bytes)), c.escaped)
            << c.bytes.toHex().toStdString();
}

// Against Qt's own strict decoder: every sequence of two bytes, every three-byte one with a lead of
// three, and four-byte ones with a lead of four.
TEST(LocalPath, AgreesWithTheStrictDecoderAndRoundTripsAllShortSequences)
{
    const auto check = [](const QByteArray &bytes) {
        // A byte-order mark is a character of the name, not taken off.
        QStringDecoder strict(QStringDecoder::Utf8,
                              QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = strict(bytes);
        const QString path = LocalPath::fromNative(bytes);
        if (!strict.hasError() && path != decoded)
            return false;
        if (strict.hasError() && path == decoded)
            return false;
        return LocalPath::toNative(path) == bytes;
    };
    int wrong = 0;
    const auto count = [&](const QByteArray &bytes) {
        if (check(bytes))
            return 0;
        ADD_FAILURE() << bytes.toHex(' ').toStdString();
        return 1;
    };
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            wrong += count(bytesOf({ a, b }));
    for (int a = 0xe0; a < 0xf0; ++a)
        for (int b = 0x7f; b < 0xc1; ++b)
            for (int c = 0x7f; c < 0xc1; ++c)
                wrong += count(bytesOf({ a, b, c }));
    for (int a = 0xf0; a < 0xf8; ++a)
        for (int b = 0x7f; b < 0xc1; ++b)
            for (int c : { 0x80, 0xbf })
                for (int d : { 0x7f, 0x80, 0xbf, 0xc0 })
                    wrong += count(bytesOf({ a, b, c, d }));
    EXPECT_EQ(wrong, 0);
}

TEST(LocalPath, FileUrlsGiveTheirBytesAndNamesAreShownInLatin1)
{
    struct Case
    {
        const char *url;
        QString path;
        bool asQt; // the path QUrl::toLocalFile gives, where the bytes are UTF-8
    };
    const Case cases[] = {
        { "file:///tmp/caf%E9.png",
          units({ '/', 't', 'm', 'p', '/', 'c', 'a', 'f', 0xdce9, '.', 'p', 'n', 'g' }), false },
        { "file:///tmp/caf%C3%A9.png", QStringLiteral("/tmp/caf\u00e9.png"), true },
        { "file:///a%20b/%25.png", QStringLiteral("/a b/%.png"), true },
        // Qt keeps "//localhost"; the host names this machine.
        { "file://localhost/x.png", QStringLiteral("/x.png"), false },
        { "file://server/share/x.png", QStringLiteral("//server/share/x.png"), true },
        { "https://example.org/x.png", QString(), true },
    };
    for (const Case &c : cases) {
        const QUrl url = QUrl::fromEncoded(c.url);
        EXPECT_EQ(hex(LocalPath::fromUrl(url)), hex(c.path)) << c.url;
        if (c.asQt)
            EXPECT_EQ(LocalPath::fromUrl(url), url.toLocalFile()) << c.url;
    }
    const QString latin1 = LocalPath::fromNative("/photos/caf\xe9/\xc9t\xe9.png");
    EXPECT_EQ(LocalPath::shown(latin1), QStringLiteral("/photos/caf\u00e9/\u00c9t\u00e9.png"));
    EXPECT_EQ(LocalPath::shownFileName(latin1), QStringLiteral("\u00c9t\u00e9.png"));
    EXPECT_EQ(LocalPath::shownFileName(QStringLiteral("plain.png")), QStringLiteral("plain.png"));
}

// A file whose name is not UTF-8: Qt's own path names another file; ours names it and reads it.
TEST(LocalPath, AFileNamedByBytesIsFoundOpenedAndRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    ASSERT_TRUE(writeNamed(name, png));

    const QString path = LocalPath::fromNative(name);
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(name))); // the fault this mends
    const LocalPath::Facts facts = LocalPath::facts(path);
    EXPECT_TRUE(facts.exists() && facts.isFile() && facts.isReadable() && !facts.isDir());
    EXPECT_EQ(facts.size(), png.size());
    QFile file;
    ASSERT_TRUE(LocalPath::openForReading(file, path));
    EXPECT_EQ(file.readAll(), png);

    const Result<QImage> read = PictureIO::readFile(path);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    EXPECT_EQ(read->size(), QSize(7, 5));
    EXPECT_EQ(PictureIO::probeSize(path).valueOr({}), QSize(7, 5));

    // The folder, and what is not there, are told as before.
    EXPECT_TRUE(LocalPath::facts(LocalPath::fromNative(QFile::encodeName(dir.path()))).isDir());
    const QString missing = LocalPath::fromNative(QFile::encodeName(dir.path()) + "/gon\xe9.png");
    EXPECT_FALSE(LocalPath::facts(missing).exists());
    EXPECT_EQ(PictureIO::readFile(missing).reason(), QStringLiteral("The file does not exist."));
    QFile none;
    EXPECT_FALSE(LocalPath::openForReading(none, missing).ok());
    EXPECT_FALSE(LocalPath::openForReading(none, missing).reason().isEmpty());
    // QTemporaryDir cannot remove it by its QString name either.
    EXPECT_EQ(std::remove(name.constData()), 0);
}

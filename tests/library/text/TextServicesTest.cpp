/*
 * Tests the small text services one by one: encodings and HTML bytes, the scanner, the last path
 * component, file references and the log capture. The tests share no state, but within the scanner
 * and log tests the order of steps matters, since a call starts from what the calls before it
 * left.
 */
#include "library/text/FileSystemReference.h"
#include "library/text/HtmlReader.h"
#include "library/text/PathString.h"
#include "library/text/StringScanner.h"
#include "library/text/SystemLog.h"
#include "library/text/TextEncoding.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace lustrava {

namespace {

TEST(TextEncoding, MacOSRomanAndUnicodeRoundTrips)
{
    const auto roman = encodeString(QString::fromUtf8("é€ü"), TextEncoding::MacOSRoman);
    ASSERT_TRUE(roman);
    EXPECT_EQ(roman->size(), 3);
    EXPECT_EQ(uchar(roman->at(0)), 0x8E);
    EXPECT_EQ(decodeString(*roman, TextEncoding::MacOSRoman), QString::fromUtf8("é€ü"));
    // One character outside the encoding fails the whole call, although the a before it would fit.
    EXPECT_FALSE(encodeString(QString::fromUtf8("aЖ"), TextEncoding::MacOSRoman));
    EXPECT_EQ(encodeString("", TextEncoding::MacOSRoman), QByteArray());

    const auto unicode = encodeString(QString::fromUtf8("a😀"), TextEncoding::Unicode);
    ASSERT_TRUE(unicode);
    // The a takes one code unit and the emoji a surrogate pair, so 2 + 2 * 3 gives 8 bytes.
    EXPECT_EQ(unicode->size(), 2 + 2 * 3) << "byte-order mark, then three code units";
    EXPECT_EQ(decodeString(*unicode, TextEncoding::Unicode), QString::fromUtf8("a😀"));
    EXPECT_FALSE(decodeString("\xff\xfe", TextEncoding::UTF8));
}

TEST(HtmlReader, ReadsTheBytesInTheEncodingOfTheOptions)
{
    // Byte 0x8E is é in Mac OS Roman but a stray continuation byte in UTF-8, so the same bytes
    // read with the option and fail without it.
    const QByteArray roman("<b>caf\x8e</b>");
    EXPECT_EQ(plainTextOfHTML(roman, { { characterEncodingOption, int(TextEncoding::MacOSRoman) } }),
              QString::fromUtf8("café"));
    EXPECT_FALSE(plainTextOfHTML(roman)) << "not UTF-8";
    EXPECT_EQ(plainTextOfHTML("<p>one</p><p>two &amp; three</p>"), "one\ntwo & three");
    EXPECT_FALSE(plainTextOfHTML("x", { { characterEncodingOption, 99 } }));
}

TEST(StringScanner, ScansLikeThePlatformScannerWithoutSkipping)
{
    // Positions follow from step to step: "abc" moves the scanner to 3, the blank to 4, 12 to 6, x
    // to 7, -7 to 9, the semicolon to 10 and ff to 12. The plus sign there is refused as a number
    // and can still be read as text.
    StringScanner scanner("AbC 12x-7;ff+");
    EXPECT_FALSE(scanner.scanString("abd"));
    EXPECT_TRUE(scanner.scanString("abc")) << "letter case ignored";
    int32_t number = 0;
    EXPECT_FALSE(scanner.scanInt(&number)) << "the blank is not skipped";
    QString text;
    EXPECT_TRUE(scanner.scanUpToString("1", &text));
    EXPECT_EQ(text, " ");
    EXPECT_TRUE(scanner.scanInt(&number));
    EXPECT_EQ(number, 12);
    EXPECT_FALSE(scanner.scanUpToString("x")) << "nothing before the match";
    EXPECT_TRUE(scanner.scanString("X"));
    EXPECT_TRUE(scanner.scanInt(&number));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(";", &text) == false);
    EXPECT_TRUE(scanner.scanString(";"));
    uint32_t hex = 0;
    EXPECT_TRUE(scanner.scanHexInt(&hex));
    EXPECT_EQ(hex, 0xFFu);
    EXPECT_FALSE(scanner.scanInt(&number)) << "a sign without digits";
    EXPECT_EQ(scanner.location(), 12) << "a failed scan consumes nothing";
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(";", &text));
    EXPECT_EQ(text, "+");
    EXPECT_TRUE(scanner.isAtEnd());

    // Numbers out of range stop at the nearest limit, and their digits are used up whole:
    // otherwise the blank and the next number would not be found.
    StringScanner big("99999999999 -99999999999 123456789ABCDEF");
    EXPECT_TRUE(big.scanInt(&number));
    EXPECT_EQ(number, INT32_MAX);
    big.scanString(" ");
    EXPECT_TRUE(big.scanInt(&number));
    EXPECT_EQ(number, INT32_MIN);
    big.scanString(" ");
    EXPECT_TRUE(big.scanHexInt(&hex));
    EXPECT_EQ(hex, UINT32_MAX);
}

TEST(PathString, LastPathComponent)
{
    const std::pair<QString, QString> cases[] = {
        { "/tmp/scratch.tiff", "scratch.tiff" },
        { "/tmp/scratch/", "scratch" },
        { "/", "/" },
        { "//", "/" },
        { "scratch", "scratch" },
        { "", "" },
        { "a/..", ".." },
    };
    for (const auto &[path, last] : cases)
        EXPECT_EQ(lastPathComponent(path), last) << path.toStdString();
}

TEST(FileSystemReference, PathsComeBackWithinTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FSRef ref;
    ASSERT_TRUE(FSPathMakeRef(QFile::encodeName(dir.path()).constData(), &ref));
    const QByteArray canonical = QFile::encodeName(QDir(dir.path()).canonicalPath());
    // One byte more than the path, for the closing zero; with one byte less the call must fail,
    // not cut the path short.
    std::vector<char> buffer(canonical.size() + 1);
    EXPECT_TRUE(FSRefMakePath(ref, buffer.data(), buffer.size())) << "exactly fits with its zero";
    EXPECT_EQ(QByteArray(buffer.data()), canonical);
    EXPECT_FALSE(FSRefMakePath(ref, buffer.data(), buffer.size() - 1));
    EXPECT_FALSE(FSRefMakePath(FSRef(), buffer.data(), buffer.size()));
    EXPECT_FALSE(FSPathMakeRef(nullptr, &ref));
}

TEST(SystemLog, CapturesReplaceTheLogWhileTheyLive)
{
    SystemLogCapture outer;
    {
        SystemLogCapture inner;
        // The innermost capture takes the line, so outer never gets "one"; when the block ends,
        // outer receives again.
        systemLog("one");
        EXPECT_EQ(inner.lines(), QStringList { "one" });
    }
    systemLog("two");
    EXPECT_EQ(outer.lines(), QStringList { "two" });
}

} // namespace

} // namespace lustrava

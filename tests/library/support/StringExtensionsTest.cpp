#include "library/support/NSStringExtensions.h"

#include "library/text/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace lustrava {

namespace {

using namespace NSStringExtensions;

std::string show(const std::optional<QString> &s)
{
    return s ? "\"" + s->toStdString() + "\"" : "none";
}

TEST(StringExtensions, ExtractingBetweenPatterns)
{
    struct Case
    {
        QString text, start, end;
        std::optional<QString> forward, reverse;
    };
    const Case cases[] = {
        { "[a[b]c]", "[", "]", "a[b", "b" },
        { "<TITLE>Hello</TITLE>", "<title>", "</title>", "Hello", "Hello" },
        { "end> then <start", "<", ">", std::nullopt, std::nullopt },
        { "xx", "x", "x", "", std::nullopt }, // nothing comes before the first end
        { "no start here]", "[", "]", std::nullopt, std::nullopt },
        { "[no end here", "[", "]", std::nullopt, std::nullopt },
        { "abc", "", "c", std::nullopt, std::nullopt },
        { "ab[1]cd[2]", "[", "]", "1", "1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(show(extractBetweenPattern(c.text, c.start, c.end)), show(c.forward));
        EXPECT_EQ(show(reverseExtractBetweenPattern(c.text, c.start, c.end)), show(c.reverse));
    }
}

TEST(StringExtensions, CleanForFilenameReplacesOnlySlashesAndColons)
{
    EXPECT_EQ(cleanForFilename("12:30/Report"), "12-30-Report");
    EXPECT_EQ(cleanForFilename("a\\b*?.jpg"), "a\\b*?.jpg");
    EXPECT_EQ(cleanForFilename("//::"), "----");
}

TEST(StringExtensions, DecodingHTMLEntities)
{
    struct Case
    {
        QString text, decoded;
        QStringList log;
    };
    const Case cases[] = {
        { "salt &amp; pepper &lt;3", "salt & pepper <3", {} },
        { "&AMP;&Apos;&quot;&lt;&GT;", "&'\"<>", {} },
        { "&#65;&#x42;&#X43", "ABC", {} },
        { "&#+68;&#0070;x", "DFx", {} },
        { "&#zz;", "&#zz;", { "Expected numeric character entity but got &#zz;" } },
        { "&#xg1 b", "&#xg1 b", { "Expected numeric character entity but got &#xg1;" } },
        { "&#Xq;", "&#Xq;", { "Expected numeric character entity but got &#Xq;" } },
        { "a &#", "a &#", { "Expected numeric character entity but got &#;" } },
        { "&copy; &", "&copy; &", {} },
        { "&&amp;", "&&", {} },
        // Beyond 16 bits: a valid scalar value becomes a surrogate pair; anything else stays as written.
        { "&#x1F600;&#128512", QString::fromUcs4(U"\U0001F600\U0001F600"), {} },
        { "&#-65;&#xD800;&#x110000;&#99999999999;", "&#-65;&#xD800;&#x110000;&#99999999999;", {} },
        { "&#xFFFF;&#0;", QString(QChar(0xFFFF)) + QChar(0), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SystemLogCapture log;
        EXPECT_EQ(stringByDecodingHTMLEntities(c.text), c.decoded);
        EXPECT_EQ(log.lines(), c.log);
    }
    const QString plain = QStringLiteral("no entities here");
    EXPECT_EQ(stringByDecodingHTMLEntities(plain).constData(), plain.constData()) << "the string itself";
}

TEST(StringExtensions, FlattenHTML)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { "<b>bold</b> text", "bold text" },
        { "", "" },
        { "&lt;", "<" },
        { "<i>é</i>", "é" },
        { "é", "é" }, // short: read as Mac OS Roman
        { QString::fromUtf8("Ж"), QString::fromUtf8("Ж") }, // outside Mac OS Roman: as it was
        { QString::fromUtf8("<p>Жук</p>"), QString::fromUtf8("Жук") },
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(show(flattenHTML(html)), show(text)) << html.toStdString();
}

TEST(StringExtensions, RunScript)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { "['first', 'second']", "first" },
        { "[]", std::nullopt },
        { "[undefined, 'x']", std::nullopt },
        { "[[1, 2]]", std::nullopt },
        { "'a' + 'b'", "ab" },
        { "6 * 7", "42" },
        { "var x = 1;", std::nullopt },
        { "throw new Error('no')", std::nullopt },
        { "this is not a script", std::nullopt },
        { "({})", std::nullopt },
    };
    for (const auto &[source, result] : cases)
        EXPECT_EQ(show(runScript(source)), show(result)) << source.toStdString();
}

TEST(StringExtensions, FileSystemReferences)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("picture.png");
    QFile(file).open(QIODevice::WriteOnly);

    FSRef ref;
    ASSERT_TRUE(getFSRef(file, &ref));
    EXPECT_EQ(stringWithFSRef(&ref), QDir(dir.path()).canonicalPath() + "/picture.png");
    FSRef folder;
    EXPECT_TRUE(getFSRef(dir.path() + "/.", &folder));
    EXPECT_EQ(stringWithFSRef(&folder), QDir(dir.path()).canonicalPath());

    FSRef missing;
    EXPECT_FALSE(getFSRef(dir.filePath("nothing.png"), &missing));
    EXPECT_FALSE(getFSRef("", &missing));
    EXPECT_FALSE(stringWithFSRef(nullptr));
    EXPECT_FALSE(stringWithFSRef(&missing));

    QFile::remove(file);
    EXPECT_FALSE(stringWithFSRef(&ref)) << "the item has gone";
}

} // namespace

} // namespace lustrava

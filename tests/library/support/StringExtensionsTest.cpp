/*
 * Runs the string helpers against tables of inputs and expected results, and checks two of them
 * again on random text from fixed seeds. Optional results go through show(), so that a mismatch
 * prints readably. The reverse extraction is compared with a slow reference written out here, and
 * the decoder's messages are caught by a log capture. The last test needs real files, so it works
 * in a temporary folder.
 */
#include "library/support/NSStringExtensions.h"

#include "library/text/SystemLog.h"
#include "tests/library/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace lustrava {

namespace {

using namespace NSStringExtensions;

// Quotes go round a present value, so an empty string shows as "" and cannot be mistaken for the
// bare none of a missing one.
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
    // The forward call takes the first start and the first end after it; the reverse call takes
    // the first end and the nearest start before it. In "[a[b]c]" the first "]" is at 4: forward
    // begins after the "[" at 0 and gives "a[b", reverse goes back to the "[" at 2 and gives "b".
    const Case cases[] = {
        { "[a[b]c]", "[", "]", "a[b", "b" },
        { "<TITLE>Hello</TITLE>", "<title>", "</title>", "Hello", "Hello" },
        { "end> then <start", "<", ">", std::nullopt, std::nullopt },
        { "xx", "x", "x", "", std::nullopt }, // nothing comes before the first end
        { "no start here]", "[", "]", std::nullopt, std::nullopt },
        { "[no end here", "[", "]", std::nullopt, std::nullopt },
        { "abc", "", "c", std::nullopt, std::nullopt },
        { "ab[1]cd[2]", "[", "]", "1", "1" },
        // A one-character start equal to the end's first character: the search stays before the end.
        { "<b>bold</b>", "<", "</b>", "b>bold", "b>bold" },
        { "say \"hi\" now", "\"", "\"", "hi", std::nullopt },
        { "<</b>", "<", "</b>", "", "" },
        { "</b>", "<", "</b>", std::nullopt, std::nullopt },
        { "a<B></b>", "<b>", "</B>", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(show(extractBetweenPattern(c.text, c.start, c.end)), show(c.forward));
        EXPECT_EQ(show(reverseExtractBetweenPattern(c.text, c.start, c.end)), show(c.reverse));
    }
}

// The reverse extraction written out as the rule says: the first end, then the nearest start wholly
// before it, both ignoring letter case.
std::optional<QString> reverseReference(const QString &text, const QString &start, const QString &end)
{
    if (start.isEmpty() || end.isEmpty())
        return std::nullopt;
    qsizetype endAt = -1;
    for (qsizetype i = 0; i + end.size() <= text.size() && endAt < 0; ++i) {
        if (QStringView(text).mid(i, end.size()).compare(end, Qt::CaseInsensitive) == 0)
            endAt = i;
    }
    if (endAt < 0)
        return std::nullopt;
    // Beginning start.size() before the end keeps the start from overlapping it. For "<</b>" with
    // "<" and "</b>", endAt is 1, i begins at 0 and the length is 1 - 0 - 1 = 0: empty, yet found.
    // For "</b>" alone i begins at -1 and the loop is skipped.
    for (qsizetype i = endAt - start.size(); i >= 0; --i) {
        if (QStringView(text).mid(i, start.size()).compare(start, Qt::CaseInsensitive) == 0)
            return text.mid(i + start.size(), endAt - i - start.size());
    }
    return std::nullopt;
}

TEST(StringExtensions, ReverseExtractionMatchesTheRuleOverAScan)
{
    // The seed is fixed, so a failure comes back with the same text on the next run. The small
    // alphabet, with b in both cases, makes matches and overlaps frequent.
    std::mt19937 rng(61);
    const QString alphabet = QStringLiteral("<>/bB\"");
    auto word = [&](int most) {
        QString w;
        for (int n = int(rng() % unsigned(most + 1)); n > 0; --n)
            w += alphabet.at(int(rng() % unsigned(alphabet.size())));
        return w;
    };
    for (int i = 0; i < 4000; ++i) {
        const QString text = word(9), start = word(2), end = word(3);
        EXPECT_EQ(show(reverseExtractBetweenPattern(text, start, end)),
                  show(reverseReference(text, start, end)))
            << '"' << text.toStdString() << "\" \"" << start.toStdString() << "\" \"" << end.toStdString()
            << '"';
    }
}

TEST(StringExtensions, CleanForFilenameReplacesOnlySlashesAndColons)
{
    // Each slash or colon becomes its own hyphen, so "//::" gives four and the length is kept;
    // backslash, star and question mark stay.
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
    // Numbers may have a plus sign, leading zeros or no semicolon. A message quotes the bad entity
    // up to the blank or semicolon and closes it with a semicolon, so "&#xg1 b" is logged as
    // "&#xg1;". U+1F600 is 0xF600 above 0x10000, which splits into 0x3D and 0x200 and so gives the
    // pair D83D, DE00, in decimal 55357 and 56832.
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
        // Two entities that form a surrogate pair are the one character; a lone surrogate stays as written.
        { "&#xD83D;&#xDE00;", QString::fromUcs4(U"\U0001F600"), {} },
        { "&#55357;&#56832", QString::fromUcs4(U"\U0001F600"), {} },
        { "x&#XD83D&#xde00;y", QString::fromUcs4(U"x\U0001F600y"), {} },
        { "&#xD83D;", "&#xD83D;", {} },
        { "&#xD83D;x", "&#xD83D;x", {} },
        { "&#xDE00;&#xD83D;", "&#xDE00;&#xD83D;", {} },
        { "&#xD83D;&#xD83D;&#xDE00;", QString::fromUcs4(U"&#xD83D;\U0001F600"), {} },
        { "&#xD83D;&#x41;", "&#xD83D;A", {} },
        { "&#xD83D;&amp;", "&#xD83D;&", {} },
        { "&#xD83D; &#xDE00;", "&#xD83D; &#xDE00;", {} },
        { "&#xD83D;&#zz;", "&#xD83D;&#zz;", { "Expected numeric character entity but got &#zz;" } },
        { "&#x10FFFF;&#-1;&#x7FFFFFFF;", QString::fromUcs4(U"\U0010FFFF") + "&#-1;&#x7FFFFFFF;", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new capture for each text keeps messages of earlier cases out of the comparison; it
        // must exist before the decoder runs.
        SystemLogCapture log;
        EXPECT_EQ(stringByDecodingHTMLEntities(c.text), c.decoded);
        EXPECT_EQ(log.lines(), c.log);
    }
    const QString plain = QStringLiteral("no entities here");
    // Equal data pointers mean that the returned string shares the buffer of the given one, so
    // text without entities costs no copy.
    EXPECT_EQ(stringByDecodingHTMLEntities(plain).constData(), plain.constData()) << "the string itself";
}

TEST(StringExtensions, DecodedEntitiesAreAlwaysValidUTF16)
{
    std::mt19937 rng(71);
    // Halves of surrogate pairs, with and without their semicolon, are mixed with whole characters
    // and broken entities. Joining up to six pieces gives lone, doubled and reversed halves.
    const char *pieces[]
        = { "&#xD83D;", "&#xDE00;", "&#55357;", "&#56832", "&#xDBFF;", "&#xDC00", "&#x1F600;", "&#65;",
            "a",        "&",        ";",        "&#",      "&#x",      "&amp;",   " " };
    SystemLogCapture log;
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int n = int(rng() % 7); n > 0; --n)
            text += QString::fromLatin1(pieces[rng() % std::size(pieces)]);
        const QString decoded = stringByDecodingHTMLEntities(text);
        EXPECT_TRUE(QStringView(decoded).isValidUtf16()) << text.toStdString();
    }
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
        // The styled text's own characters: a no-break space stays; paragraphs and line breaks end in
        // line feeds.
        { "a&nbsp;b", QString::fromUtf8("a\u00A0b") },
        { QString::fromUtf8("<p>a\u00A0b</p>"), QString::fromUtf8("a\u00A0b") },
        { "<p>one</p><p>two</p>", "one\ntwo" },
        { "one<br>two", "one\ntwo" },
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(show(flattenHTML(html)), show(text)) << html.toStdString();

    // Without a no-break space the text is the rich-text reader's plain text, separators and frame
    // marks included.
    for (const QString html :
         { "<table><tr><td>a</td><td>b</td></tr></table>c", "<ul><li>x</li><li>y</li></ul>",
           "<h1>T</h1>one<br/>two<p>three</p>", "<pre>a\n b</pre>" }) {
        // toPlainText turns no-break spaces into ordinary ones, so it can be the reference only
        // for HTML without them; the literal cases above cover the rest.
        QTextDocument document;
        document.setHtml(html);
        EXPECT_EQ(show(flattenHTML(html)), show(document.toPlainText())) << html.toStdString();
    }
}

TEST(StringExtensions, RunScript)
{
    // A list gives the string of its first item, and nothing when it is empty or that item is
    // undefined or a list. A declaration has no value, and a throw or a syntax error gives no
    // result instead of reaching the caller.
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
    // The path comes back in canonical form, so the expected one is too: the temporary folder may
    // be reached through a link.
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

/*
 * Checks the INI reader and writer three ways: against a fixed table of texts, against its own
 * entry limit, and against QSettings. The table test runs parse, then entryName and decodeString
 * on each entry. The two tests with Qt pass files through a temporary folder, so that QSettings
 * reads what serialize wrote and, for values, parse reads what QSettings wrote. Damage is counted
 * by line and must not stop the lines after it from being read.
 */
#include "platform/IniFormat.h"
#include "WriteFailures.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Awkward text: the characters the format escapes, quotes, separators, blanks at the ends, non-ASCII
// and characters outside the BMP.
QString awkwardText(std::mt19937 &random)
{
    // A NUL, other control characters and U+FFFF are among the pieces, so text that ends at the
    // first zero or passes only printable characters through fails the round trip.
    static const char16_t pieces[]
        = { u'a',  u'Z',    u'0',    u'7',    u'f', u'F',      u' ',      u'\t',    u'\n', u'\r',
            u'\0', u'\x01', u'\x1f', u'\x7f', u'"', u'\\',     u';',      u',',     u'=',  u'@',
            u'[',  u']',    u'%',    u'/',    u'#', u'\u00e9', u'\u263a', u'\uffff' };
    QString text;
    // The length is 0 to 11 pieces, so empty text comes up too; a surrogate pair is one piece but
    // two QChars.
    const int length = int(random() % 12);
    for (int i = 0; i < length; ++i) {
        if (random() % 10 == 0)
            text += QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
        else
            text += QChar(pieces[random() % std::size(pieces)]);
    }
    return text;
}

} // namespace

TEST(IniFormat, LinesAreTakenOrLeftOutAsDamaged)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        std::vector<std::pair<QString, QString>> entries; // name, decoded value ("<none>": not text)
        // Lines that must be counted as damaged. A line hidden by a broken section counts as well:
        // "[oops" and the "b=2" below it make 2.
        qsizetype damaged;
    };
    // Entries are listed in the order parse must return them, and a repeated key has one entry.
    // The control bytes case gives its length, 9, because the text holds a NUL at which a plain
    // literal would be cut. The long line is two bytes over the limit, since "a=" comes before
    // maxLineBytes of x.
    const Case cases[] = {
        { "plain", "[General]\nalpha=200\nstart=0\n", { { "alpha", "200" }, { "start", "0" } }, 0 },
        { "no section, CRLF, BOM, blanks", "\xEF\xBB\xBF alpha = 12.5 \r\n\r\n", { { "alpha", "12.5" } }, 0 },
        { "comments", "; note\n[General]\nalpha=1 ; trailing\n", { { "alpha", "1" } }, 0 },
        { "a hash is no comment", "# note\n#x=1\nalpha=1\n", { { "alpha", "1" } }, 2 },
        { "quoted with separators",
          "[General]\nurl=\"https://a.org/?a=b;c,d\"\n",
          { { "url", "https://a.org/?a=b;c,d" } },
          0 },
        { "group", "[General]\na=1\n\n[a%20b]\nkey\\with=x\n", { { "a", "1" }, { "a b/key/with", "x" } }, 0 },
        { "later line wins", "a=1\na=2\n", { { "a", "2" } }, 0 },
        { "a group called General",
          "[%General]\na=1\n[general]\nb=2\n",
          { { "General/a", "1" }, { "b", "2" } },
          0 },
        { "typed values are not text",
          "a=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\nb=@ByteArray(xyz)\nc=1, 2\n",
          { { "a", "<none>" }, { "b", "<none>" }, { "c", "<none>" } },
          0 },
        { "doubled at sign", "a=@@home\nb=@plain\n", { { "a", "@home" }, { "b", "@plain" } }, 0 },
        { "no equals sign", "a=1\njunk\n", { { "a", "1" } }, 1 },
        { "open quote", "a=\"1\nb=2\n", { { "b", "2" } }, 1 },
        { "continued line", "a=1\\\nb=2\n", { { "b", "2" } }, 1 },
        { "control bytes", QByteArray("a=1\nb=\0\x01\n", 9), { { "a", "1" } }, 1 },
        { "not UTF-8", "a=\xff\xfe\nb=2\n", { { "b", "2" } }, 1 },
        { "key characters", "a b=1\n\"q\"=2\nc=3\n", { { "c", "3" } }, 2 },
        { "broken section hides its keys",
          "a=1\n[oops\nb=2\n[General]\nc=3\n",
          { { "a", "1" }, { "c", "3" } },
          2 },
        { "long line", "a=" + QByteArray(IniFormat::maxLineBytes, 'x') + "\nb=2\n", { { "b", "2" } }, 1 },
    };
    for (const Case &c : cases) {
        const IniFormat::Document doc = IniFormat::parse(c.text);
        EXPECT_EQ(doc.damagedLines, c.damaged) << c.name;
        // The description of the damage has to be there exactly when the count is not zero.
        EXPECT_EQ(doc.damage.isEmpty(), c.damaged == 0) << c.name;
        // Stops the test here on a mismatch, as the loop below indexes doc.entries by the expected
        // count.
        ASSERT_EQ(doc.entries.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(IniFormat::entryName(doc.entries[i]), c.entries[i].first) << c.name;
            const std::optional<QString> value = IniFormat::decodeString(doc.entries[i].value);
            EXPECT_EQ(value.value_or(QStringLiteral("<none>")), c.entries[i].second) << c.name;
        }
    }
}

TEST(IniFormat, EntriesAreBounded)
{
    QByteArray text;
    // Each key is different, so no line replaces an earlier one and the limit alone decides: the
    // last five lines are over it and are counted as damaged.
    for (qsizetype i = 0; i < IniFormat::maxEntries + 5; ++i)
        text += "k" + QByteArray::number(i) + "=1\n";
    const IniFormat::Document doc = IniFormat::parse(text);
    EXPECT_EQ(qsizetype(doc.entries.size()), IniFormat::maxEntries);
    EXPECT_EQ(doc.damagedLines, 5);
}

// Qt's own settings are the reference for the format: what either writes, the other reads alike.
TEST(IniFormat, TextRoundTripsWithQtSettingsBothWays)
{
    QTemporaryDir dir;
    // A fixed seed gives the same 300 texts on every run, so the round number in a failure message
    // is enough to find the text again.
    std::mt19937 random(20261218);
    for (int round = 0; round < 300; ++round) {
        const QString text = awkwardText(random);
        const QString ours = dir.filePath(QStringLiteral("ours%1.conf").arg(round));
        // The entry has an empty group, so Qt must find it under the bare key "value".
        EXPECT_TRUE(
            writeBytes(ours, IniFormat::serialize({ { {}, "value", IniFormat::encodeString(text) } })));
        {
            const QSettings qt(ours, QSettings::IniFormat);
            EXPECT_EQ(qt.status(), QSettings::NoError) << round;
            EXPECT_EQ(qt.value(QStringLiteral("value")).toString(), text) << round;
        }
        const QString theirs = dir.filePath(QStringLiteral("theirs%1.conf").arg(round));
        {
            // The inner scope matters: QSettings writes its pending changes when it is destroyed,
            // and the file is read right after.
            QSettings qt(theirs, QSettings::IniFormat);
            qt.setValue(QStringLiteral("value"), text);
            // The same text goes into a named section too, so both entries found below must decode
            // to it.
            qt.setValue(QStringLiteral("group/inner"), text);
        }
        const IniFormat::Document doc = IniFormat::parse(fileBytes(theirs));
        EXPECT_FALSE(doc.damaged()) << round << " " << fileBytes(theirs).toStdString();
        ASSERT_EQ(doc.entries.size(), 2u) << round;
        for (const IniFormat::Entry &e : doc.entries)
            EXPECT_EQ(IniFormat::decodeString(e.value), text)
                << round << " " << IniFormat::entryName(e).toStdString() << " " << e.value.toStdString();
    }
}

TEST(IniFormat, NamesEscapeAsQtDoes)
{
    // These cover a plain name, a blank, a group separator, non-ASCII letters and the comment
    // character.
    const QString names[]
        = { QStringLiteral("perspectiveWidth"), QStringLiteral("a b"), QStringLiteral("group/key"),
            QStringLiteral("\u00e9t\u00e9"), QStringLiteral("semi;colon") };
    QTemporaryDir dir;
    for (const QString &name : names) {
        const QString path = dir.filePath(QStringLiteral("n.conf"));
        // Every name uses the same path, so the file of the name before is removed first.
        QFile::remove(path);
        IniFormat::Entry entry = IniFormat::entryFor(name);
        // The value is set in its encoded form; a bare 1 needs no escaping, which leaves the name
        // as the only thing under test.
        entry.value = "1";
        EXPECT_TRUE(writeBytes(path, IniFormat::serialize({ entry })));
        const QSettings qt(path, QSettings::IniFormat);
        // Comparing the whole key list catches a wrongly escaped name and also one that Qt would
        // split into more than one key.
        EXPECT_EQ(qt.allKeys(), QStringList { name }) << name.toStdString();
        const IniFormat::Document doc = IniFormat::parse(fileBytes(path));
        ASSERT_EQ(doc.entries.size(), 1u);
        EXPECT_EQ(IniFormat::entryName(doc.entries[0]), name);
    }
}

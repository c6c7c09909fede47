/*
 * Writes small INI files to a temporary directory, by hand or through a SettingsStore, and checks
 * what a store reads back from them. The path is the only link between writer and reader, so a
 * test that checks what was saved opens a second store on the same path. Typed reads return an
 * optional, and a missing key and a value of the wrong type both come back empty. Two tests go
 * beyond reading back: one runs random changes beside QSettings and compares the files, the other
 * waits for a write that nobody asked for.
 */
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace lustrava;

TEST(SettingsStore, KeepsFloatsAndBoolsAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    {
        SettingsStore store(path);
        store.setFloat("perspectiveWidth", 12.5f);
        store.setFloat("alpha", 0.1f);
        store.setBool("applyBackgroundColor", true);
        ASSERT_TRUE(store.flush());
    }
    // The first store is gone by now, so these values can only come from the file.
    SettingsStore again(path);
    EXPECT_EQ(again.floatValue("perspectiveWidth"), 12.5f);
    EXPECT_EQ(again.floatValue("alpha"), 0.1f);
    EXPECT_EQ(again.boolValue("applyBackgroundColor"), true);
    EXPECT_FALSE(again.floatValue("offset").has_value());
}

TEST(SettingsStore, NonsenseReadsAsAbsent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each line fails for its own reason: a word, two values that are not finite, and 1e300, which
    // a double can hold but a float cannot. alpha=42 sits among them to show that bad neighbours
    // and the garbage line after it do not cost a good key.
    f.write("[General]\nperspectiveWidth=hello\noffset=nan\nstart=inf\ngradient=1e300\nalpha=42\n"
            "applyBackgroundColor=maybe\n\x01\x02\xff garbage line\n");
    f.close();
    SettingsStore store(path);
    EXPECT_FALSE(store.floatValue("perspectiveWidth"));
    EXPECT_FALSE(store.floatValue("offset"));
    EXPECT_FALSE(store.floatValue("start"));
    EXPECT_FALSE(store.floatValue("gradient"));
    EXPECT_EQ(store.floatValue("alpha"), 42.0f);
    EXPECT_FALSE(store.boolValue("applyBackgroundColor"));
}

TEST(SettingsStore, DamagedFilesGiveDefaultsForBadKeysKeepGoodOnesAndAreRewrittenCleanly)
{
    struct Case
    {
        const char *name;
        QByteArray contents;
    };
    // This part starts every case, so the damage comes after two good keys that must survive it.
    const QByteArray good = "[General]\nperspectiveWidth=12.5\nalpha=42\n";
    // The binary case gives its length, 13, because it contains a zero byte at which a plain C
    // string would end.
    const Case cases[] = {
        { "truncated mid-line", good + "gradient=7.\x00" },
        { "binary garbage after", good + QByteArray("\xff\xfe\x00\x01\x02[[[=\n\x80\x81", 13) },
        { "wrong types", good + "offset=@Variant(\\0\\0\\0\\x7f)\nstart=[1,2]\napplyBackgroundColor=12\n" },
        { "truncated in a key", good + "perspectiveHei" },
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.conf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contents);
        f.close();
        {
            SettingsStore store(path);
            EXPECT_EQ(store.floatValue("perspectiveWidth"), 12.5f) << c.name;
            EXPECT_EQ(store.floatValue("alpha"), 42.0f) << c.name;
            // Only the case of wrong types has these three keys. In the others they are missing,
            // and the answer must be the same.
            EXPECT_FALSE(store.floatValue("offset")) << c.name;
            EXPECT_FALSE(store.floatValue("start")) << c.name;
            EXPECT_FALSE(store.boolValue("applyBackgroundColor")) << c.name;
            // What launch does for a bad key: write its default, then flush.
            store.setFloat("offset", 0);
            ASSERT_TRUE(store.flush()) << c.name;
        }
        SettingsStore again(path);
        EXPECT_EQ(again.floatValue("perspectiveWidth"), 12.5f) << c.name;
        EXPECT_EQ(again.floatValue("offset"), 0.0f) << c.name;
        // The raw bytes are read as well, since a store could skip leftover garbage while reading
        // and still leave it in the file.
        QFile rewritten(path);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        const QByteArray text = rewritten.readAll();
        EXPECT_FALSE(text.contains('\0')) << c.name;
        EXPECT_FALSE(text.contains("\xff")) << c.name;
    }
}

TEST(SettingsStore, TypedReadsGiveNoneForWhatIsNotThatType)
{
    struct Case
    {
        // The text placed after "value=" in the file, still in its escaped INI form. The three
        // optionals are what each typed read must return for it.
        const char *raw;
        std::optional<float> number;
        std::optional<bool> flag;
        std::optional<QString> text;
    };
    const float largest = std::numeric_limits<float>::max();
    // One value may suit several types: "1" is 1.0f, true and the string "1". The quotes in the
    // second case keep the spaces for the string, while the float read ignores them.
    // 3.40282347e+38 rounds to the largest float and is accepted, but 1e39 is beyond it. "1, 2" is
    // a list in INI syntax, so even the string read gives none, and "@@" is an escaped "@".
    const Case cases[] = {
        { "12.5", 12.5f, std::nullopt, "12.5" },
        { "\" -0.5 \"", -0.5f, std::nullopt, " -0.5 " },
        { "3.40282347e+38", largest, std::nullopt, "3.40282347e+38" },
        { "1e39", std::nullopt, std::nullopt, "1e39" },
        { "-inf", std::nullopt, std::nullopt, "-inf" },
        { "NaN", std::nullopt, std::nullopt, "NaN" },
        { "0x10", std::nullopt, std::nullopt, "0x10" },
        { "", std::nullopt, std::nullopt, "" },
        { "1", 1.0f, true, "1" },
        { "FALSE", std::nullopt, false, "FALSE" },
        { "1, 2", std::nullopt, std::nullopt, std::nullopt },
        { "@Variant(\\0\\0\\0\\x87?\\x80\\0\\0)", std::nullopt, std::nullopt, std::nullopt },
        { "@ByteArray(\\xff\\xff\\xff\\xff)", std::nullopt, std::nullopt, std::nullopt },
        { "@@Variant(1)", std::nullopt, std::nullopt, "@Variant(1)" },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    for (const Case &c : cases) {
        QFile f(path);
        // The path is shared by all cases, so the file is cut first; otherwise the end of a longer
        // value would remain behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[General]\nvalue=") + c.raw + "\n");
        f.close();
        const SettingsStore store(path);
        EXPECT_TRUE(store.readStatus()) << c.raw;
        // The key counts as present even when none of the typed reads can use its value.
        EXPECT_TRUE(store.contains("value")) << c.raw;
        EXPECT_EQ(store.floatValue("value"), c.number) << c.raw;
        EXPECT_EQ(store.boolValue("value"), c.flag) << c.raw;
        EXPECT_EQ(store.stringValue("value"), c.text) << c.raw;
    }
}

// Qt's settings are the reference for what a run of changes leaves in the file.
TEST(SettingsStore, ChangesLeaveWhatQtSettingsWouldLeave)
{
    // The keys overlap on purpose. "a" is both a value and the group of "a/b", so removing it in
    // QSettings also takes "a/b", "a/c" and "a/b/c" but must leave "ab". "General" resembles the
    // section that holds keys without a group.
    const QString keys[] = { "a", "a/b", "a/c", "ab", "b", "a/b/c", "General/d", "General" };
    // The fixed seed gives the same changes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours.conf"), theirs = dir.filePath("theirs.conf");
        QFile seed(ours);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // "%61" is "a" too, and the later line counts.
        seed.write("[General]\na=1\n%61=7\nab=2\n\n[a]\nb=3\nc=4\n\n[%General]\nd=5\n");
        seed.close();
        ASSERT_TRUE(QFile::copy(ours, theirs));
        SettingsStore store(ours);
        QSettings qt(theirs, QSettings::IniFormat);
        std::string steps;
        for (int step = 0; step < 8; ++step) {
            const QString &key = keys[random() % std::size(keys)];
            // Out of ten, 0 to 5 set, 6 to 8 remove and 9 clears everything.
            const int what = int(random() % 10);
            if (what < 6) {
                const QString value = QString::number(random() % 100);
                store.setString(key, value);
                qt.setValue(key, value);
                steps += " set " + key.toStdString();
            } else if (what < 9) {
                store.remove(key);
                qt.remove(key);
                steps += " remove " + key.toStdString();
            } else {
                store.removeAll();
                qt.clear();
                steps += " clear";
            }
            // About one step in four flushes, so some changes are combined in memory and others
            // meet a file already rewritten.
            if (random() % 4 == 0) {
                ASSERT_TRUE(store.flush());
                steps += " flush";
            }
        }
        ASSERT_TRUE(store.flush());
        qt.sync();
        const SettingsStore reread(ours);
        QStringList got = reread.keys(), expected = qt.allKeys();
        // The order of the keys is not part of the comparison.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected) << steps;
        for (const QString &key : expected)
            EXPECT_EQ(reread.stringValue(key), qt.value(key).toString()) << steps << " " << key.toStdString();
    }
}

TEST(SettingsStore, ChangesReachTheFileSoonWithoutAFlush)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    SettingsStore store(path);
    store.setFloat("alpha", 99);
    // The loop below ends as soon as alpha is present at all, so a file written with the earlier
    // 99 would fail the last check.
    store.setFloat("alpha", 100);
    EXPECT_FALSE(QFile::exists(path)); // not while the change is being made
    QDeadlineTimer patience(60000); // a bound on a hang, not a measure of speed
    // Each pass opens a new store to look at the file itself, and running the event loop gives the
    // pending write its chance to happen.
    while (!SettingsStore(path).floatValue("alpha") && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(SettingsStore(path).floatValue("alpha"), 100.0f);
}

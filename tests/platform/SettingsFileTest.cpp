// The settings file on disk is never destroyed: reading never writes, a damaged file is kept aside
// (every earlier copy too) before it is replaced, links stay links, and what cannot be read or kept
// aside is left alone with a message.
#include "platform/SettingsStore.h"

#include "WriteFailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Hidden and System entries are included so that leftover temporary files, pipes and links to
// nothing show up too. Tests compare the result with literal lists, which is why it is sorted by
// name.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Everything about a file that writing it would change.
struct Snapshot
{
    QByteArray bytes;
    // A file replaced by renaming another over it gets a different inode even when the bytes are
    // the same.
    ino_t inode;
    // Compared down to the nanosecond, so rewriting identical bytes in place shows as well. The
    // access time is left out, because reading may change it.
    timespec modified;
    bool operator==(const Snapshot &o) const
    {
        return bytes == o.bytes && inode == o.inode && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

Snapshot snapshot(const QString &path)
{
    // Zeroed first, so a failed stat gives inode 0 and time 0 instead of indeterminate values.
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return { fileBytes(path), info.st_ino, info.st_mtim };
}

// Two sound keys in 41 bytes. Every damaged sample starts with these lines, so tests can check
// that they are still recovered, and the length separates sound samples from damaged ones.
const QByteArray goodLines = "[General]\nperspectiveWidth=12.5\nalpha=42\n";

// Files the old store set aside or rewrote on reading.
struct Damaged
{
    const char *name;
    QByteArray contents;
};
// The order matters: WritingKeepsEveryDamagedFileAsideNumbered derives the number of each kept
// copy from the position here, and other tests take entry 0 as their damaged file that is still
// readable in part. The truncated entry passes its length of 12 explicitly, 11 characters and the
// NUL, since the NUL would otherwise end the array. The last entry exceeds the size limit by the
// length of goodLines.
std::vector<Damaged> damagedFiles()
{
    return {
        { "garbage line", goodLines + "\x01\x02\xff garbage\n" },
        { "truncated mid-line", goodLines + QByteArray("gradient=7.\0", 12) },
        { "open section", goodLines + "[General\nstart=3\n" },
        { "open quote", goodLines + "offset=\"3\n" },
        { "huge typed value", goodLines + "offset=@Variant(\\0\\0\\0\\f\\x7f\\xff\\xff\\xff)\nx\n" },
        { "too large", goodLines + QByteArray(IniFormat::maxFileBytes, 'x') },
    };
}

} // namespace

TEST(SettingsFile, ReadingNeverWritesWhateverTheFileHolds)
{
    std::vector<Damaged> files = damagedFiles();
    // Two files without damage join the list, so that reading is also shown to leave a healthy
    // file and an empty one untouched.
    files.push_back({ "sound", goodLines });
    files.push_back({ "empty", "" });
    for (const Damaged &c : files) {
        QTemporaryDir dir;
        const QString path = dir.filePath("lustrava.conf");
        EXPECT_TRUE(writeBytes(path, c.contents));
        const Snapshot before = snapshot(path);
        {
            // The store lives in its own block, so a write made by its destructor would also show
            // in the comparison below.
            SettingsStore store(path);
            // Goes through every way of reading: the key list, each value as text, a typed value
            // that may be absent, and a second load from disk.
            for (const QString &key : store.keys())
                store.stringValue(key);
            store.floatValue("perspectiveWidth");
            store.reload();
            // Only the sound sample (41 bytes) and the empty one (0 bytes) are no longer than
            // goodLines. Each damaged sample adds something to it, so for those the status must be
            // a failure.
            EXPECT_EQ(store.readStatus().ok(), c.contents.size() <= goodLines.size()) << c.name;
        }
        EXPECT_EQ(snapshot(path), before) << c.name;
        EXPECT_EQ(listing(dir.path()), QStringList { "lustrava.conf" }) << c.name;
    }
}

// All rounds share one folder and one path, so the copies pile up: each round must add exactly one
// and leave the earlier ones as they were.
TEST(SettingsFile, WritingKeepsEveryDamagedFileAsideNumbered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    const std::vector<Damaged> files = damagedFiles();
    QStringList expected { "lustrava.conf" };
    for (size_t i = 0; i < files.size(); ++i) {
        const Damaged &c = files[i];
        EXPECT_TRUE(writeBytes(path, c.contents));
        SettingsStore store(path);
        EXPECT_FALSE(store.readStatus()) << c.name;
        EXPECT_TRUE(store.readStatus().reason().contains(path)) << c.name;
        // Gives flush something to write, as without a change it leaves even a damaged file in
        // place. Some samples hold a broken offset line of their own, which this value must
        // supersede.
        store.setFloat("offset", 5);
        const Status flushed = store.flush();
        // An assertion that ends the test, because the following rounds count on this copy having
        // been made.
        ASSERT_TRUE(flushed) << c.name << " " << flushed.reason().toStdString();

        // The first copy has no number and the later ones count from 1: i = 0 gives
        // lustrava.conf.damaged, i = 1 gives lustrava.conf.damaged.1, i = 5 gives
        // lustrava.conf.damaged.5.
        const QString aside = path + ".damaged" + (i ? QStringLiteral(".%1").arg(i) : QString());
        expected << QFileInfo(aside).fileName();
        expected.sort();
        EXPECT_EQ(listing(dir.path()), expected) << c.name;
        EXPECT_EQ(fileBytes(aside), c.contents) << c.name;
        // Looks again at the contents of every earlier copy, since the listing alone would not
        // show one being overwritten.
        for (size_t earlier = 0; earlier < i; ++earlier) {
            const QString older
                = path + ".damaged" + (earlier ? QStringLiteral(".%1").arg(earlier) : QString());
            EXPECT_EQ(fileBytes(older), files[earlier].contents) << c.name << " kept " << earlier;
        }
        // The new file: what could be read, the change, and nothing damaged.
        const SettingsStore again(path);
        EXPECT_TRUE(again.readStatus()) << c.name;
        EXPECT_EQ(again.floatValue("offset"), 5.0f) << c.name;
        // False only for the oversized sample. Nothing is recovered from that one, not even the
        // sound lines at its start, so perspectiveWidth is absent from the new file; from the
        // others 12.5 is carried over.
        const bool readable = c.contents.size() < IniFormat::maxFileBytes;
        EXPECT_EQ(again.floatValue("perspectiveWidth"), readable ? std::optional(12.5f) : std::nullopt)
            << c.name;
    }
}

TEST(SettingsFile, NothingIsWrittenWithoutAChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    EXPECT_TRUE(writeBytes(path, damagedFiles()[0].contents));
    const Snapshot before = snapshot(path);
    SettingsStore store(path);
    // With nothing pending, flush succeeds without touching the disk, although the file is damaged
    // and a real write would first have to set it aside.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(snapshot(path), before);
    EXPECT_EQ(listing(dir.path()), QStringList { "lustrava.conf" });
}

// The name for the copy is taken by something that is not a regular file. Unlike an earlier copy,
// which makes the store go on to the next number, this must make flush fail.
TEST(SettingsFile, WhatCannotBeKeptAsideIsLeftAsItIs)
{
    struct Case
    {
        const char *name;
        void (*obstruct)(const QString &aside);
    };
    const Case cases[] = {
        { "a folder",
          [](const QString &aside) {
              QDir().mkpath(aside);
          } },
        { "a link",
          [](const QString &aside) {
              // The link points to nothing, so a check that follows links would report the name as
              // free.
              QFile::link("/nonexistent", aside);
          } },
        { "a pipe",
          [](const QString &aside) {
              ::mkfifo(QFile::encodeName(aside).constData(), 0600);
          } },
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("lustrava.conf");
        const QByteArray damaged = damagedFiles()[0].contents;
        EXPECT_TRUE(writeBytes(path, damaged));
        c.obstruct(path + ".damaged");
        SettingsStore store(path);
        store.setFloat("offset", 5);
        const Status flushed = store.flush();
        ASSERT_FALSE(flushed) << c.name;
        EXPECT_TRUE(flushed.reason().contains(path + ".damaged")) << flushed.reason().toStdString();
        EXPECT_EQ(fileBytes(path), damaged) << c.name;
        // Exactly two names: the store neither moved on to a numbered name nor left a temporary
        // file behind.
        EXPECT_EQ(listing(dir.path()), QStringList({ "lustrava.conf", "lustrava.conf.damaged" })) << c.name;
        // The change is not lost: once the way is clear it is written.
        QFileInfo obstruction(path + ".damaged");
        // isDir follows links, so the link to nothing counts as no folder and goes to
        // QFile::remove, which deletes the link itself.
        if (obstruction.isDir())
            QDir(path + ".damaged").removeRecursively();
        else
            QFile::remove(path + ".damaged");
        // The same store object tries again without a new setFloat, so the change must have stayed
        // pending through the failed flush.
        EXPECT_TRUE(store.flush()) << c.name;
        EXPECT_EQ(SettingsStore(path).floatValue("offset"), 5.0f) << c.name;
        EXPECT_EQ(fileBytes(path + ".damaged"), damaged) << c.name;
    }
}

// The store must refuse both ways: it reads no keys and gives the reason, and a later flush fails
// for the same reason instead of putting a regular file in place of what stands there.
TEST(SettingsFile, AnythingButARegularFileIsNeitherReadNorReplaced)
{
    struct Case
    {
        const char *name;
        bool (*make)(const QString &path);
        const char *reason;
    };
    const Case cases[] = {
        { "pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
          "not a regular file" },
        { "folder", [](const QString &p) { return QDir().mkpath(p); }, "folder" },
        { "link loop", [](const QString &p) { return QFile::link(p, p); }, "symbolic links" },
        { "link to a pipe",
          [](const QString &p) {
              return ::mkfifo(QFile::encodeName(p + ".pipe").constData(), 0600) == 0
                  && QFile::link(p + ".pipe", p);
          },
          "not a regular file" },
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("lustrava.conf");
        ASSERT_TRUE(c.make(path)) << c.name;
        // Taken from the folder rather than written out, because the link to a pipe brings a
        // second entry, lustrava.conf.pipe.
        const QStringList before = listing(dir.path());
        // A pipe with a writer that never writes: a blocking read would wait for ever.
        const int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        SettingsStore store(path);
        EXPECT_FALSE(store.readStatus()) << c.name;
        EXPECT_TRUE(store.readStatus().reason().contains(c.reason))
            << store.readStatus().reason().toStdString();
        EXPECT_TRUE(store.keys().isEmpty());
        store.setFloat("offset", 5);
        const Status flushed = store.flush();
        EXPECT_FALSE(flushed) << c.name;
        EXPECT_TRUE(flushed.reason().contains(c.reason)) << flushed.reason().toStdString();
        if (writer >= 0)
            ::close(writer);
        EXPECT_EQ(listing(dir.path()), before) << c.name;
        // The listing compares names only. This check would catch a regular file that had taken
        // over the same name.
        EXPECT_EQ(QFileInfo(path).isFile(), false) << c.name;
    }
}

// The store is opened through two links in a row: second-link.conf leads to lustrava.conf, which
// leads to real/target.conf. Both must survive, and the write must land in the last file.
TEST(SettingsFile, ALinkStaysALinkAndItsTargetIsWritten)
{
    for (const bool damaged : { false, true }) {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("real"));
        const QString target = dir.filePath("real/target.conf");
        const QString path = dir.filePath("lustrava.conf");
        EXPECT_TRUE(writeBytes(target, damaged ? damagedFiles()[0].contents : goodLines));
        // The link text is relative and resolves from the folder that holds the link, so the store
        // cannot resolve it from the working directory.
        ASSERT_TRUE(QFile::link("real/target.conf", path));
        ASSERT_TRUE(QFile::link("lustrava.conf", dir.filePath("second-link.conf")));
        {
            SettingsStore store(dir.filePath("second-link.conf"));
            EXPECT_EQ(store.floatValue("alpha"), 42.0f);
            store.setFloat("offset", 5);
            ASSERT_TRUE(store.flush()) << damaged;
        }
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo(dir.filePath("second-link.conf")).isSymLink());
        EXPECT_EQ(SettingsStore(target).floatValue("offset"), 5.0f);
        // The copy belongs beside the real file, and only when that was damaged. The listing of
        // the outer folder below shows that none appears beside the links.
        EXPECT_EQ(QFileInfo::exists(target + ".damaged"), damaged);
        EXPECT_EQ(listing(dir.path()), QStringList({ "lustrava.conf", "real", "second-link.conf" }));
    }
}

TEST(SettingsFile, ALinkToNothingYetGetsItsTargetMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/made.conf"), path));
    SettingsStore store(path);
    // A link whose target does not exist counts as no settings yet, not as a read failure.
    EXPECT_TRUE(store.readStatus());
    store.setBool("applyBackgroundColor", true);
    // The folder elsewhere does not exist either, so flush has to create it along with the file.
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(SettingsStore(dir.filePath("elsewhere/made.conf")).boolValue("applyBackgroundColor"), true);
}

TEST(SettingsFile, ReplacingKeepsPermissionsAndWhatOthersWroteMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    EXPECT_TRUE(writeBytes(path, goodLines));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Both stores load the same file before either writes. When second flushes, its own picture
    // lacks offset=1, so it must apply just its changes to what is on disk by then, or the first
    // store's value would be lost.
    SettingsStore first(path), second(path);
    first.setFloat("offset", 1);
    second.setFloat("start", 2);
    // A removal has to be carried over as a change too: alpha is still in the file when second
    // writes.
    second.remove("alpha");
    ASSERT_TRUE(first.flush());
    ASSERT_TRUE(second.flush());
    const SettingsStore reread(path);
    EXPECT_EQ(reread.floatValue("offset"), 1.0f);
    EXPECT_EQ(reread.floatValue("start"), 2.0f);
    EXPECT_EQ(reread.floatValue("perspectiveWidth"), 12.5f);
    EXPECT_FALSE(reread.contains("alpha"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type and keeps all permission bits. A newly created replacement
    // would not have 0640 by itself unless the store copied it.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(dir.path()), QStringList { "lustrava.conf" });
}

TEST(SettingsFile, AFailedWriteSaysWhyAndKeepsTheChanges)
{
    QTemporaryDir dir;
    EXPECT_TRUE(writeBytes(dir.filePath("file"), "not a folder"));
    // The parent of this path is a regular file, so creating the settings file fails whoever runs
    // the test, even root, for whom permission bits would not be an obstacle.
    const QString path = dir.filePath("file/lustrava.conf");
    SettingsStore store(path);
    store.setFloat("offset", 3);
    const Status flushed = store.flush();
    ASSERT_FALSE(flushed);
    EXPECT_TRUE(flushed.reason().contains(path)) << flushed.reason().toStdString();
    EXPECT_EQ(store.floatValue("offset"), 3.0f);
    EXPECT_EQ(fileBytes(dir.filePath("file")), "not a folder");
}

TEST(SettingsFile, OldFilesReadAndNewFilesAreReadByTheOldWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    // Comma, semicolon, equals sign, quotes and a letter outside ASCII all need quoting or
    // escaping in an INI file, so this value tests both directions.
    const QString address = QStringLiteral("https://example.org/a,b;c=d \"q\" \u00e9");
    {
        // What the store wrote through Qt's settings: numbers and switches as text, addresses as strings.
        QSettings old(path, QSettings::IniFormat);
        old.setValue("perspectiveWidth", QString::number(12.5, 'g', 9));
        // Nine significant digits are enough to bring any float back exactly: 0.1f is written as
        // 0.100000001 and reads as 0.1f again.
        old.setValue("alpha", QString::number(double(0.1f), 'g', 9));
        old.setValue("applyBackgroundColor", QStringLiteral("true"));
        old.setValue("websiteAddress", address);
        // QSettings marks typed values with a leading @ and doubles it for plain strings, so the
        // reader has to undo the doubling.
        old.setValue("temporaryRotationFolder", QStringLiteral("@/tmp/rot ations/"));
        old.setValue("someGroup/someKey", QStringLiteral("kept"));
    }
    {
        SettingsStore store(path);
        EXPECT_TRUE(store.readStatus());
        EXPECT_EQ(store.floatValue("perspectiveWidth"), 12.5f);
        EXPECT_EQ(store.floatValue("alpha"), 0.1f);
        EXPECT_EQ(store.boolValue("applyBackgroundColor"), true);
        EXPECT_EQ(store.stringValue("websiteAddress"), address);
        EXPECT_EQ(store.stringValue("temporaryRotationFolder"), QStringLiteral("@/tmp/rot ations/"));
        EXPECT_EQ(store.stringValue("someGroup/someKey"), QStringLiteral("kept"));
        store.setFloat("offset", 33.25f);
        store.setString("helpAddress", address);
        ASSERT_TRUE(store.flush());
    }
    // Now the other way round: QSettings reads the file the store has rewritten, both the two new
    // values and those only carried over.
    const QSettings old(path, QSettings::IniFormat);
    EXPECT_EQ(old.status(), QSettings::NoError);
    EXPECT_EQ(old.value("perspectiveWidth").toString(), "12.5");
    EXPECT_EQ(old.value("offset").toString(), "33.25");
    EXPECT_EQ(old.value("applyBackgroundColor").toString(), "true");
    EXPECT_EQ(old.value("websiteAddress").toString(), address);
    EXPECT_EQ(old.value("helpAddress").toString(), address);
    EXPECT_EQ(old.value("temporaryRotationFolder").toString(), "@/tmp/rot ations/");
    EXPECT_EQ(old.value("someGroup/someKey").toString(), "kept");
}

TEST(SettingsFile, RemovingAKeyRemovesTheKeysBelowIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lustrava.conf");
    EXPECT_TRUE(writeBytes(path, "[General]\na=1\nab=2\n\n[a]\nb=3\n"));
    SettingsStore store(path);
    // Keys come in file order, those of General without a prefix and those of other sections as
    // section/key.
    EXPECT_EQ(store.keys(), QStringList({ "a", "ab", "a/b" }));
    store.remove("a");
    // Removing a takes a itself and a/b, but ab stays: only a slash after the name makes a key lie
    // below it.
    EXPECT_EQ(store.keys(), QStringList { "ab" });
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(SettingsStore(path).keys(), QStringList { "ab" });
    store.removeAll();
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(SettingsStore(path).keys().isEmpty());
}

TEST(SettingsFile, AFullDiskLeavesTheFileAsItWas)
{
    for (const bool damaged : { false, true }) {
        QTemporaryDir dir;
        const QString path = dir.filePath("lustrava.conf");
        const QByteArray before = damaged ? damagedFiles()[0].contents : goodLines;
        EXPECT_TRUE(writeBytes(path, before));
        SettingsStore store(path);
        store.setString("helpAddress", QString(200, QLatin1Char('h')));
        {
            // The limit holds only inside this block, so the second flush below can succeed. The
            // value of 200 characters makes sure the new file is larger than what is allowed here.
            const lustrava::testing::FileSizeLimit nearlyFull(64);
            const Status flushed = store.flush();
            ASSERT_FALSE(flushed) << damaged;
            EXPECT_TRUE(flushed.reason().contains(path)) << flushed.reason().toStdString();
        }
        EXPECT_EQ(fileBytes(path), before) << damaged;
        QStringList expected { "lustrava.conf" };
        if (damaged)
            expected << "lustrava.conf.damaged"; // a second name, no copy: it costs no space
        EXPECT_EQ(listing(dir.path()), expected) << damaged;
        // With room again the same copy serves: no second one of the same file.
        ASSERT_TRUE(store.flush()) << damaged;
        EXPECT_EQ(listing(dir.path()), expected) << damaged;
        EXPECT_EQ(SettingsStore(path).stringValue("helpAddress"), QString(200, QLatin1Char('h')));
        if (damaged) {
            // Replacing the file must leave the old contents under the second name. Writing into
            // the existing file in place would have changed both names at once.
            EXPECT_EQ(fileBytes(path + ".damaged"), before);
        }
    }
}

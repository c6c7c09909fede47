/*
 * Exercises the passing of a finished picture to another program: a PNG is written under a fresh
 * UUID name and its path is given to an opener callback. The opener is a lambda that records or
 * counts calls, so nothing is really launched. The clean-up tests plant files with back-dated
 * modification times and check both the returned count and what is left on disk. The folder tests
 * cover the per-user folder that holds these files and the clean-up confined to it. Each test
 * works in its own temporary directory, passed in explicitly.
 */
#include "Pictures.h"

#include "output/HandOff.h"
#include "platform/PictureIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

TEST(HandOff, EachHandOffWritesANewUUIDNamedPNGAndOpensIt)
{
    QTemporaryDir dir;
    QStringList opened;
    const FileOpener open = [&opened](const QString &path) {
        opened << path;
        return true;
    };
    const Bitmap picture = randomBitmap(64, 48, 6);
    // A failed hand-off becomes an empty string here, which the check for an empty first path and
    // the comparison of the two paths then catch.
    const QString first = handOff(picture, {}, open, dir.path()).valueOr({});
    const QString second = handOff(picture, {}, open, dir.path()).valueOr({});
    EXPECT_FALSE(first.isEmpty());

    // Compares order as well as content: one opener call per hand-off, each with the very path
    // that was returned.
    EXPECT_EQ(opened, (QStringList { first, second }));
    EXPECT_NE(first, second);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // The match is case-sensitive, so a UUID in lowercase hex digits would fail.
    const QRegularExpression name(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
    for (const QString &path : opened) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        const Result<QImage> read = PictureIO::readFile(path);
        ASSERT_TRUE(read.ok());
        // Reading the file back must give the same pixels, so the round trip through PNG has to be
        // lossless.
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), picture));
    }
}

TEST(HandOff, NothingWrittenNothingOpened)
{
    QTemporaryDir dir;
    int opened = 0;
    const FileOpener open = [&opened](const QString &) {
        return ++opened > 0;
    };
    // No picture; a folder that is not there.
    const Result<QString> nothing = handOff(Bitmap(), {}, open, dir.path());
    // A null picture counts as success with an empty path, whereas the absent folder below is a
    // failure with a reason.
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->isEmpty());
    const Result<QString> gone
        = handOff(randomBitmap(4, 4, 1), {}, open, dir.filePath(QStringLiteral("gone")));
    EXPECT_FALSE(gone);
    EXPECT_TRUE(gone.reason().contains(QStringLiteral("gone"))) << gone.reason().toStdString();
    EXPECT_EQ(opened, 0);
    // Also shows that the absent folder was not created on the way.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(HandOff, StartUpRemovesOnlyOurHandOffFilesOlderThanADay)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char *name;
        qint64 ageSeconds;
        bool link;
        bool removed;
    };
    // A day is 86400 seconds: the second row is one minute past the limit and goes, the third is
    // an hour old and stays.
    const Case cases[] = {
        { "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png", 2 * 86400, false, true },
        { "11111111-2222-3333-4444-555555555555.png", 86400 + 60, false, true },
        { "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.png", 3600, false, false }, // still fresh
        { "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.png", 2 * 86400, false, false }, // not our name
        { "holiday.png", 2 * 86400, false, false },
        { "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.tiff", 2 * 86400, false, false },
        { "99999999-8888-7777-6666-555555555555.png", 2 * 86400, true, false }, // a link is left alone
    };
    // QFileInfo::exists follows links, so the link row needs a real target to be seen as still
    // there.
    QFile target(dir.filePath(QStringLiteral("target.bin")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("kept");
    target.close();
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.link) {
            ASSERT_TRUE(QFile::link(target.fileName(), path));
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // a later flush would touch the time again
        ASSERT_TRUE(file.setFileTime(now.addSecs(-c.ageSeconds), QFileDevice::FileModificationTime));
    }
    // The first two rows of the table.
    EXPECT_EQ(removeOldHandOffFiles(dir.path()), 2);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(target.fileName()));
    EXPECT_EQ(removeOldHandOffFiles(QString()), 0);

    // A drag's folder goes with its picture once a day old; a fresh one stays.
    const QString oldDrag = dragFolder(dir.path());
    // The two calls must give different folders, since one is aged and removed while the other has
    // to survive.
    const QString newDrag = dragFolder(dir.path());
    ASSERT_FALSE(oldDrag.isEmpty());
    for (const QString &folder : { oldDrag, newDrag }) {
        QFile file(QDir(folder).filePath(QStringLiteral("beach Reflection.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The folder is aged after its picture is written, because creating an entry renews a
    // directory's modification time. The picture inside stays fresh, so it is the folder's own age
    // that decides.
    const time_t twoDaysAgo = time_t(now.addSecs(-2 * 86400).toSecsSinceEpoch());
    const struct utimbuf times
    {
        twoDaysAgo, twoDaysAgo
    };
    ASSERT_EQ(::utime(QFile::encodeName(oldDrag).constData(), &times), 0);
    // The folder counts as one removal; its picture is not counted separately.
    EXPECT_EQ(removeOldHandOffFiles(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(oldDrag));
    EXPECT_TRUE(QFileInfo::exists(QDir(newDrag).filePath(QStringLiteral("beach Reflection.png"))));
}

TEST(HandOff, OurFolderIsPrivateAndOnlyAFolderOfOursIsUsed)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    // lstat reports on a link itself rather than its target. The mask keeps the permission and
    // special bits, and -1 stands for a path that cannot be examined.
    const auto modeOf = [](const QString &path) {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    const Result<QString> made = handOffFolder(dir.path());
    ASSERT_TRUE(made) << made.reason().toStdString();
    EXPECT_EQ(*made, ours);
    EXPECT_EQ(modeOf(ours), 0700);
    // Opened up by someone (a umask, a backup tool): made private again.
    ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0755), 0);
    EXPECT_TRUE(handOffFolder(dir.path()));
    EXPECT_EQ(modeOf(ours), 0700);
    // Clears the name so that a link, and later a plain file, can take it.
    ASSERT_TRUE(QDir(ours).removeRecursively());

    // A link or a file under our folder's name is refused, named, and left as it is.
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    // With 0755 on the target, tightening permissions through the link would show up as 0700 in
    // the check below.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(target, ours));
    const Result<QString> link = handOffFolder(dir.path());
    EXPECT_FALSE(link);
    EXPECT_TRUE(link.reason().contains(ours)) << link.reason().toStdString();
    EXPECT_EQ(modeOf(target), 0755);
    // Removes the link itself, not the folder it points to.
    ASSERT_TRUE(QFile::remove(ours));
    {
        QFile file(ours);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(handOffFolder(dir.path()));
    EXPECT_FALSE(handOffFolder(QString()));
}

TEST(HandOff, StartUpCleansOnlyInsideOurFolder)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png");
    // An ASSERT inside a lambda returns from the lambda alone, which therefore has to return void;
    // the test itself would run on.
    const auto writeOld = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Data still buffered would be written at close and renew the modification time just set.
        file.flush();
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    };
    // Another program's file with a name like ours, right in the temporary folder.
    writeOld(dir.filePath(name));
    EXPECT_EQ(removeOldHandOffFilesOfOurs(dir.path()), 0);
    // Cleaning up must not create the folder when it does not exist yet.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("lustrava-%1").arg(::getuid()))));
    const Result<QString> ours = handOffFolder(dir.path());
    ASSERT_TRUE(ours);
    writeOld(QDir(*ours).filePath(name));
    EXPECT_EQ(removeOldHandOffFilesOfOurs(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(*ours).filePath(name)));
    // The same name and age outside the folder survives both clean-ups, so location matters as
    // well as name.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(name)));
}

} // namespace

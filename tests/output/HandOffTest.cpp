#include "Pictures.h"

#include "output/HandOff.h"
#include "platform/PictureIO.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const QString first = handOff(picture, {}, open, dir.path());
    const QString second = handOff(picture, {}, open, dir.path());

    EXPECT_EQ(opened, (QStringList { first, second }));
    EXPECT_NE(first, second);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    const QRegularExpression name(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
    for (const QString &path : opened) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        const Result<QImage> read = PictureIO::readFile(path);
        ASSERT_TRUE(read.ok());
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
    EXPECT_TRUE(handOff(Bitmap(), {}, open, dir.path()).isEmpty());
    EXPECT_TRUE(handOff(randomBitmap(4, 4, 1), {}, open, dir.filePath(QStringLiteral("gone"))).isEmpty());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace

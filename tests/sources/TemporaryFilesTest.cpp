/*
 * Covers the two steps of writing a temporary file: reserving a new name by creating an empty
 * file, and filling a file without going through a link. Creation reports failure in its result,
 * and writing returns a status with a reason.
 */
#include "sources/TemporaryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lustrava {
namespace {

TEST(TemporaryFiles, AreNewFilesWithUnpredictableBareNames)
{
    const TemporaryFile first = createTemporaryFile(QStringLiteral("html"));
    const TemporaryFile second = createTemporaryFile(QStringLiteral("html"));
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.path, second.path);
    const QFileInfo info(first.path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(temporaryDirectory()).absoluteFilePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9]{12}\\.html$")).match(info.fileName()).hasMatch())
        << info.fileName().toStdString();
    EXPECT_TRUE(info.isFile());
    // The file exists but is empty: creating it is what reserves the name.
    EXPECT_EQ(info.size(), 0);
    QFile::remove(first.path);
    QFile::remove(second.path);
}

TEST(TemporaryFiles, WritingNeverFollowsALink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link.tif"));
    {
        // The inner scope closes the file, so its content is on disk before the link is tried.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_TRUE(QFile::link(target, link));
    const Status refused = writeFileNoFollow(link, "replaced");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.reason().isEmpty());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));

    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    EXPECT_TRUE(writeFileNoFollow(plain, "first, longer"));
    // The second text is shorter on purpose: without truncation the file would read "second
    // longer".
    EXPECT_TRUE(writeFileNoFollow(plain, "second"));
    QFile written(plain);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("second"));
}

} // namespace
} // namespace lustrava

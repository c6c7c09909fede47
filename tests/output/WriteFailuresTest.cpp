#include "WriteFailures.h"
#include "Pictures.h"

#include "output/Clipboard.h"
#include "output/HandOff.h"
#include "output/SaveResult.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "sources/TemporaryFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

TEST(WriteFailures, EverySavedFormatNamesTheReasonAndLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    const std::vector<FailingTarget> targets = failingTargets(dir.path());
    const Bitmap composite = randomBitmap(300, 200, 5);
    for (const FailingTarget &target : targets) {
        const TargetState before = stateOf(target.path);
        for (const QString &type : { typePNG, typeTIFF, typeJPEG }) {
            QString error;
            EXPECT_FALSE(writeComposite(composite, target.path, type, {}, &error))
                << target.what << " " << type.toStdString();
            EXPECT_FALSE(error.trimmed().isEmpty()) << target.what << " " << type.toStdString();
            EXPECT_EQ(stateOf(target.path), before) << target.what << " " << type.toStdString();
        }
    }
    // Nothing half-written was left beside any target.
    const QStringList left
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : left)
        EXPECT_TRUE(QStringList({ "locked", "a-folder", "full", "pipe", "read-only.png" }).contains(name))
            << name.toStdString();
    unlock(dir.path());
}

// A disk that fills up part-way takes the first bytes of a write and refuses the rest with its reason;
// the reason is what the user reads, never "Unknown error". The always-full device refuses at once.
TEST(WriteFailures, AFullDiskSaysSoAndLeavesAnExistingFileExactlyAsItWas)
{
    QTemporaryDir dir;
    const Bitmap composite = randomBitmap(300, 200, 7);
    for (const auto &[type, name] : { std::pair { typePNG, "kept.png" },
                                      { typeTIFF, "kept.tiff" },
                                      { typeJPEG, "kept.jpg" },
                                      { typeBMP, "kept.bmp" } }) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeBytes(path, "the picture saved before"));
        QString error;
        {
            const FileSizeLimit nearlyFull(1024);
            EXPECT_FALSE(writeComposite(composite, path, type, {}, &error));
        }
        EXPECT_TRUE(error.contains(QStringLiteral("File too large"))) << error.toStdString();
        EXPECT_EQ(fileBytes(path), QByteArray("the picture saved before"));
        EXPECT_TRUE(QFile::remove(path));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    for (const FailingTarget &target : failingTargets(dir.path())) {
        if (std::string_view(target.what) != "no space")
            continue;
        for (const QString &type : { typePNG, typeTIFF, typeJPEG, typeBMP }) {
            QString error;
            EXPECT_FALSE(writeComposite(composite, target.path, type, {}, &error));
            EXPECT_TRUE(error.contains(QStringLiteral("No space left on device")))
                << type.toStdString() << ": " << error.toStdString();
        }
    }
    unlock(dir.path());
}

TEST(WriteFailures, AHandOffThatCannotBeWrittenSaysWhereAndOpensNothing)
{
    QTemporaryDir dir;
    int opened = 0;
    const FileOpener open = [&opened](const QString &) {
        return ++opened > 0;
    };
    const Bitmap picture = randomBitmap(200, 150, 3);
    for (const FailingFolder &folder : failingFolders(dir.path())) {
        QString error;
        EXPECT_TRUE(handOff(picture, {}, open, folder.folder, &error).isEmpty()) << folder.what;
        EXPECT_TRUE(error.contains(folder.folder)) << folder.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral(".png"))) << folder.what << ": " << error.toStdString();
    }
    {
        const FileSizeLimit nearlyFull(512);
        QString error;
        EXPECT_TRUE(handOff(picture, {}, open, dir.path(), &error).isEmpty());
        EXPECT_TRUE(error.contains(dir.path())) << error.toStdString();
    }
    // A temporary folder that went away reads as no folder at all: nothing lands in the working folder.
    const QStringList here = QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files);
    QString error;
    EXPECT_TRUE(handOff(picture, {}, open, QString(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files), here);

    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.png*") }, QDir::Files).isEmpty());
    unlock(dir.path());
}

TEST(WriteFailures, AClipboardEncodingThatFailsLeavesTheClipboardAlone)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));
    const Status copied = copyTIFFToClipboard(Bitmap(), clipboard);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(copied.reason().isEmpty());
    EXPECT_EQ(clipboard->text(), QStringLiteral("earlier"));
    EXPECT_FALSE(copyTIFFToClipboard(randomBitmap(4, 4, 1), nullptr));
}

TEST(WriteFailures, ReplacingATemporaryFileKeepsItWhenTheWriteFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.tif"));
    ASSERT_TRUE(writeBytes(path, "the keyed picture"));
    QString error;
    {
        const FileSizeLimit nearlyFull(64);
        EXPECT_FALSE(replaceFileNoFollow(path, QByteArray(4096, 'x'), &error));
    }
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    EXPECT_EQ(fileBytes(path), QByteArray("the keyed picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "capture.tif" });

    EXPECT_TRUE(replaceFileNoFollow(path, "trimmed", &error));
    EXPECT_EQ(fileBytes(path), QByteArray("trimmed"));

    // A link put in the file's place is refused, and what it points at is untouched.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeBytes(target, "not ours"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(replaceFileNoFollow(path, "replaced", &error));
    EXPECT_EQ(fileBytes(target), QByteArray("not ours"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    // A folder that went away.
    EXPECT_FALSE(replaceFileNoFollow(dir.filePath(QStringLiteral("gone/capture.tif")), "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("gone/capture.tif")));
}

} // namespace

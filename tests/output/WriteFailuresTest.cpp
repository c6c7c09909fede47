/*
 * Makes writes fail on purpose and checks two things each time: the returned Status or Result
 * carries a usable reason, and whatever was there before is unchanged. Failures come from prepared
 * targets and folders that cannot be written, and from FileSizeLimit, which is held in a block of
 * its own so that it covers only the call under test. The tests go through saving a composite,
 * handing a picture to an opener, copying to the clipboard and replacing a temporary file. Each
 * test that writes files works in its own temporary folder.
 */
#include "WriteFailures.h"
#include "Pictures.h"

#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/Clipboard.h"
#include "output/HandOff.h"
#include "output/SaveResult.h"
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
        // Taken once before the three formats, so each of them is compared with the untouched
        // target and not with what the previous format left.
        const TargetState before = stateOf(target.path);
        for (const QString &type : { typePNG, typeTIFF, typeJPEG }) {
            const Status written = writeComposite(composite, target.path, type, {});
            EXPECT_FALSE(written) << target.what << " " << type.toStdString();
            EXPECT_FALSE(written.reason().trimmed().isEmpty()) << target.what << " " << type.toStdString();
            EXPECT_EQ(stateOf(target.path), before) << target.what << " " << type.toStdString();
        }
    }
    // Nothing half-written was left beside any target.
    const QStringList left
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : left)
        EXPECT_TRUE(QStringList({ "locked", "a-folder", "full", "pipe", "read-only.png" }).contains(name))
            << name.toStdString();
    // Comes last because QTemporaryDir deletes the folder when it goes out of scope, and emptying
    // a folder needs write permission on it.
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
            // A 300 x 200 BMP needs far more than 1024 bytes, and random pixels hardly compress,
            // so the other formats run into the limit as well.
            const FileSizeLimit nearlyFull(1024);
            const Status full = writeComposite(composite, path, type, {});
            EXPECT_FALSE(full);
            // Copied out of the block so that the checks, and the test output they may print, run
            // after the limit has ended.
            error = full.reason();
        }
        // This is the system's text for EFBIG, the error of a write past the process's file size
        // limit; the full device further down gives ENOSPC and its own text.
        EXPECT_TRUE(error.contains(QStringLiteral("File too large"))) << error.toStdString();
        EXPECT_EQ(fileBytes(path), QByteArray("the picture saved before"));
        EXPECT_TRUE(QFile::remove(path));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // The failing targets are made only now, because the check above needs a folder without any
    // files in it.
    for (const FailingTarget &target : failingTargets(dir.path())) {
        if (std::string_view(target.what) != "no space")
            continue;
        for (const QString &type : { typePNG, typeTIFF, typeJPEG, typeBMP }) {
            const Status full = writeComposite(composite, target.path, type, {});
            EXPECT_FALSE(full);
            EXPECT_TRUE(full.reason().contains(QStringLiteral("No space left on device")))
                << type.toStdString() << ": " << full.reason().toStdString();
        }
    }
    unlock(dir.path());
}

TEST(WriteFailures, AHandOffThatCannotBeWrittenSaysWhereAndOpensNothing)
{
    QTemporaryDir dir;
    int opened = 0;
    const FileOpener open = [&opened](const QString &) {
        // Counts the call and reports success, since the count is at least 1 by then; a hand-off
        // that got this far would show in the count at the end.
        return ++opened > 0;
    };
    const Bitmap picture = randomBitmap(200, 150, 3);
    for (const FailingFolder &folder : failingFolders(dir.path())) {
        const Result<QString> handed = handOff(picture, {}, open, folder.folder);
        EXPECT_FALSE(handed) << folder.what;
        const QString error = handed.reason();
        EXPECT_TRUE(error.contains(folder.folder)) << folder.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral(".png"))) << folder.what << ": " << error.toStdString();
    }
    {
        const FileSizeLimit nearlyFull(512);
        const Result<QString> handed = handOff(picture, {}, open, dir.path());
        EXPECT_FALSE(handed);
        EXPECT_TRUE(handed.reason().contains(dir.path())) << handed.reason().toStdString();
    }
    // A temporary folder that went away reads as no folder at all: nothing lands in the working folder.
    const QStringList here = QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files);
    const Result<QString> nowhere = handOff(picture, {}, open, QString());
    EXPECT_FALSE(nowhere);
    EXPECT_FALSE(nowhere.reason().isEmpty());
    EXPECT_EQ(QDir::current().entryList({ QStringLiteral("*.png") }, QDir::Files), here);

    EXPECT_EQ(opened, 0);
    // The second star also catches a leftover whose name goes on after .png, as a temporary file's
    // may.
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.png*") }, QDir::Files).isEmpty());
    unlock(dir.path());
}

TEST(WriteFailures, AClipboardEncodingThatFailsLeavesTheClipboardAlone)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));
    // The null picture is what makes the encoding fail; the clipboard itself is usable, so the
    // earlier text must survive.
    const Status copied = copyTIFFToClipboard(Bitmap(), clipboard);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(copied.reason().isEmpty());
    EXPECT_EQ(clipboard->text(), QStringLiteral("earlier"));
    // Here the picture is good and the missing clipboard alone is the reason to fail.
    EXPECT_FALSE(copyTIFFToClipboard(randomBitmap(4, 4, 1), nullptr));
}

TEST(WriteFailures, ReplacingATemporaryFileKeepsItWhenTheWriteFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.tif"));
    ASSERT_TRUE(writeBytes(path, "the keyed picture"));
    {
        // With 4096 bytes to write, the limit is hit after 64, so the failure comes part-way and
        // not on opening the file.
        const FileSizeLimit nearlyFull(64);
        const Status full = replaceFileNoFollow(path, QByteArray(4096, 'x'));
        EXPECT_FALSE(full);
        EXPECT_TRUE(full.reason().startsWith(path)) << full.reason().toStdString();
    }
    EXPECT_EQ(fileBytes(path), QByteArray("the keyed picture"));
    // The file is alone in the folder, so the failed write left no partial copy beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "capture.tif" });

    EXPECT_TRUE(replaceFileNoFollow(path, "trimmed"));
    EXPECT_EQ(fileBytes(path), QByteArray("trimmed"));

    // A link put in the file's place is refused, and what it points at is untouched.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeBytes(target, "not ours"));
    // The file has to go first, as QFile::link does not overwrite an existing name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(replaceFileNoFollow(path, "replaced"));
    EXPECT_EQ(fileBytes(target), QByteArray("not ours"));
    // The refusal also leaves the link itself in place, neither followed nor swapped for a regular
    // file.
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    // A folder that went away.
    const Status gone = replaceFileNoFollow(dir.filePath(QStringLiteral("gone/capture.tif")), "x");
    EXPECT_FALSE(gone);
    EXPECT_TRUE(gone.reason().contains(QStringLiteral("gone/capture.tif")));
}

} // namespace

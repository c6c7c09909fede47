/*
 * Reads a set of damaged pictures from disk, once at full size and once reduced to 16 x 16. A
 * picture marked mayDecode is allowed to decode but need not; any other must be refused both
 * times.
 */
#include "CorpusFiles.h"

#include "platform/PictureIO.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

TEST(CorruptCorpus, EveryDamagedPictureIsRefusedWithAReasonOrReadWhole)
{
    QTemporaryDir dir;
    const auto files = writeDamagedPictures(dir.path());
    // Keeps the loop from passing on an empty or shrunken set.
    ASSERT_GT(files.size(), 40u);
    for (const auto &[path, picture] : files) {
        const Result<QImage> read = PictureIO::readFile(path);
        if (read.ok()) {
            EXPECT_TRUE(picture.mayDecode) << picture.name.toStdString() << " should have been refused";
            EXPECT_FALSE(read.value().isNull());
        } else {
            EXPECT_FALSE(read.reason().trimmed().isEmpty()) << picture.name.toStdString();
        }
        // The preview road, decoding at reduced size, must agree on refusing.
        const Result<QImage> small = PictureIO::readFile(path, QSize(16, 16));
        if (!picture.mayDecode) {
            EXPECT_FALSE(small.ok()) << picture.name.toStdString();
        }
    }
}

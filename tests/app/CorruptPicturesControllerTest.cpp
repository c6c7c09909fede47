/*
 * Gives the controller paths it cannot read as pictures and checks that a refusal leaves
 * everything as it was. Each path goes through imagePathChanged(), after which takeAlerts() tells
 * the outcome: no alert means the file was opened, one alert means it was refused. After a refusal
 * the model's picture is compared with the one noted before the call, and the save name must not
 * have changed either.
 */
#include "LaunchFixture.h"

#include "CorpusFiles.h"

#include <QFileInfo>
#include <QMessageBox>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class CorruptPicturesControllerTest : public LaunchFixture
{
protected:
    // Replaces the inherited TearDown() without calling it, so closing the window is all that
    // happens after a test.
    void TearDown() override { close(); }
};

} // namespace

TEST_F(CorruptPicturesControllerTest, EveryDamagedPictureIsRefusedByNameAndTheOldOneStays)
{
    launch();
    const auto files = writeDamagedPictures(m_dir.path());
    // Without this an empty or shortened list would let the loop pass while testing little.
    ASSERT_GT(files.size(), 40u);
    for (const auto &[path, picture] : files) {
        const std::string what = picture.name.toStdString();
        // Noted anew for each file, because an earlier one may have opened and become the current
        // picture.
        const ImageRef before = controller().model.image;
        const QString nameBefore = controller().model.saveFilename;
        const qint64 shownBefore = shownKey();

        controller().imagePathChanged(path);

        // Taking the alerts also empties the list, so each file answers only for its own.
        const QList<Shown> alerts = takeAlerts();
        if (alerts.isEmpty()) {
            // Only a file that still holds a readable picture may open, and then it is the current one.
            EXPECT_TRUE(picture.mayDecode) << what << " opened without a word";
            EXPECT_EQ(controller().model.image->filePath(), path) << what;
            EXPECT_EQ(controller().model.saveFilename, QFileInfo(path).completeBaseName() + " Reflection")
                << what;
            EXPECT_FALSE(viewer().image().isNull()) << what;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1) << what;
        EXPECT_EQ(alerts[0].text, "The picture could not be opened.") << what;
        const QString &informative = alerts[0].informative;
        EXPECT_TRUE(informative.contains(picture.name)) << what << ": " << informative.toStdString();
        // A reason follows the name.
        EXPECT_GT(informative.size(), picture.name.size() + 8) << what << ": " << informative.toStdString();
        // A message ending in a colon would name the file but give no reason.
        EXPECT_FALSE(informative.trimmed().endsWith(':')) << what;

        EXPECT_EQ(controller().model.image, before) << what;
        EXPECT_EQ(controller().model.saveFilename, nameBefore) << what;
        EXPECT_EQ(shownKey(), shownBefore) << what;
    }
}

TEST_F(CorruptPicturesControllerTest, AFileThatWentAwayOrIsAFolderIsRefusedToo)
{
    launch();
    const ImageRef before = controller().model.image;
    // The first path was never written and the second exists but is a folder, so checking for
    // existence alone would not refuse both.
    for (const QString &path : { m_dir.filePath(QStringLiteral("gone.png")), m_dir.path() }) {
        controller().imagePathChanged(path);
        // Refused with the alert, never taken on.
        const QList<Shown> alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << path.toStdString();
        EXPECT_EQ(alerts[0].text, "The picture could not be opened.");
        EXPECT_TRUE(alerts[0].informative.contains(QFileInfo(path).fileName()));
        EXPECT_EQ(controller().model.image, before) << path.toStdString();
        EXPECT_EQ(controller().model.saveFilename, "Stripes");
    }
}

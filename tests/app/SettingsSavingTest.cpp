// Settings that cannot be written into their file (a full disk, a folder in the file's place) are told
// to the user once for each reason, not once for each step of a slider, and kept until a write succeeds.
#include "LaunchFixture.h"
#include "WriteFailures.h"

#include "app/SettingsSaving.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSlider>
#include <QTest>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class SettingsSavingTest : public LaunchFixture
{
protected:
    QSlider *heightSlider()
    {
        return ui.window->findChild<QSlider *>(QStringLiteral("perspectiveHeightSlider"));
    }

    // One step of the slider by the keyboard, written at once.
    void stepAndWrite()
    {
        QTest::keyClick(heightSlider(), Qt::Key_Right);
        controller().settingsSaving().flushNow();
    }

    std::optional<float> heightInFile()
    {
        return SettingsStore(settingsPath()).floatValue(QStringLiteral("perspectiveHeight"));
    }
};

} // namespace

TEST_F(SettingsSavingTest, AFullDiskIsToldOnceForManyStepsAndAgainAfterAWriteSucceeded)
{
    launch();
    ASSERT_TRUE(heightSlider());
    ASSERT_TRUE(takeAlerts().isEmpty());
    {
        const FileSizeLimit nearlyFull(8);
        for (int step = 0; step < 4; ++step)
            stepAndWrite();
    }
    const QList<Shown> told = takeAlerts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].text, SettingsSaving::failureMessage());
    EXPECT_TRUE(told[0].informative.contains(QDir::toNativeSeparators(settingsPath())))
        << told[0].informative.toStdString();
    // The file kept what it had; the changes wait in memory.
    EXPECT_EQ(heightInFile(), 100.0f);

    // Room again: the next change writes them all, silently.
    stepAndWrite();
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(heightInFile(), 105.0f);

    // A new failure after that success is told again, and reset too says so once.
    {
        const FileSizeLimit nearlyFull(8);
        stepAndWrite();
        controller().reset();
        stepAndWrite();
    }
    EXPECT_EQ(takeAlerts().size(), 1);
}

TEST_F(SettingsSavingTest, AChangeReachesTheFileOrTheUserWithoutAnExplicitWrite)
{
    launch();
    ASSERT_TRUE(heightSlider());
    QTest::keyClick(heightSlider(), Qt::Key_Right);
    QList<Shown> told;
    {
        const FileSizeLimit nearlyFull(8);
        QTest::keyClick(heightSlider(), Qt::Key_Right);
        // The write comes a moment after the change, while the event loop runs.
        const QDeadlineTimer deadline(10000);
        while (told.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(20);
            told = takeAlerts();
        }
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].text, SettingsSaving::failureMessage());
    EXPECT_EQ(heightInFile(), 100.0f);
    QTest::keyClick(heightSlider(), Qt::Key_Right);
    const QDeadlineTimer deadline(10000);
    while (heightInFile() != 103.0f && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(heightInFile(), 103.0f);
    EXPECT_TRUE(takeAlerts().isEmpty());
}

TEST_F(SettingsSavingTest, ASettingsFileThatCannotBeReadOrReplacedIsToldOnceForEach)
{
    // A folder where the file belongs: nothing can be written there, and nothing of it is replaced.
    ASSERT_TRUE(QDir().mkpath(settingsPath() + QStringLiteral("/kept")));
    launch();
    QList<Shown> told = takeAlerts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].text, QStringLiteral("Some settings could not be read."));
    EXPECT_TRUE(told[0].informative.contains(QDir::toNativeSeparators(settingsPath())));
    // That they cannot be saved either is told with the first change, once.
    stepAndWrite();
    told = takeAlerts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].text, SettingsSaving::failureMessage());
    EXPECT_TRUE(told[0].informative.contains(QDir::toNativeSeparators(settingsPath())));
    stepAndWrite();
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_TRUE(QFileInfo(settingsPath() + QStringLiteral("/kept")).isDir());
}

TEST_F(SettingsSavingTest, ASettingsFileThatCannotBeReadWholeIsToldAtLaunch)
{
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nperspectiveHeight=150\n\x01\x02 this is no setting\nalpha=90\n");
    }
    const QString reason = SettingsStore(settingsPath()).readStatus().reason();
    ASSERT_FALSE(reason.isEmpty());
    launch();
    const QList<Shown> told = takeAlerts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].text, QStringLiteral("Some settings could not be read."));
    EXPECT_TRUE(told[0].informative.contains(reason)) << told[0].informative.toStdString();
    // What could be read is used.
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("perspectiveHeight")), 150.0f);
    EXPECT_EQ(heightSlider()->value(), 1500);
}

#include "LaunchFixture.h"

#include "Pictures.h"
#include "WriteFailures.h"

#include "output/HandOff.h"
#include "platform/PictureIO.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The desktop as xdg-open sees it without a desktop environment: a default PNG viewer named in
// mimeapps.list by a .desktop file of the test's own, and nothing else that could open a picture.
class HandOffViewerTest : public LaunchFixture
{
protected:
    void SetUp() override
    {
        for (const char *name :
             { "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "DISPLAY", "BROWSER",
               "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
               "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS" })
            m_saved.push_back({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
        ASSERT_TRUE(QDir().mkpath(temporary()));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data/applications"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("system"))));
        qputenv("TMPDIR", temporary().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("system")).toLocal8Bit());
        // xdg-open only looks for a viewer when there is a display; the viewer itself needs none.
        qputenv("DISPLAY", ":4242");
        qputenv("BROWSER", m_dir.filePath(QStringLiteral("no-browser")).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        for (const char *name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                  "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID" })
            qunsetenv(name);
    }
    void TearDown() override
    {
        waitForOpeners();
        close();
        for (const Saved &saved : m_saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

    QString temporary() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString record() const { return m_dir.filePath(QStringLiteral("viewer-saw")); }

    // A viewer that notes the file it was given and ends with the status.
    void installViewer(int status)
    {
        const QString script = m_dir.filePath(QStringLiteral("fake-viewer"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                       .arg(record())
                       .arg(status)
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile desktop(m_dir.filePath(QStringLiteral("data/applications/fake-viewer.desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly | QIODevice::Truncate));
        desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Viewer\nExec=%1 %f\n"
                                     "MimeType=image/png;\n")
                          .arg(script)
                          .toUtf8());
        QFile defaults(m_dir.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
        defaults.write("[Default Applications]\nimage/png=fake-viewer.desktop\n");
    }

    // Until xdg-open has ended and its answer has been handled (a bound against a hang, not a timing).
    void waitForOpeners()
    {
        for (int i = 0; i < 3000 && !qApp->findChildren<QProcess *>().isEmpty(); ++i)
            QTest::qWait(10);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

} // namespace

TEST_F(HandOffViewerTest, TheDefaultViewerAsXdgOpenFindsItShowsThePictureWhateverItsOwnStatus)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    launch();
    // A viewer that ends well, and one that ends with a status of its own (closed with an error, say):
    // neither is a missing program.
    for (const int status : { 0, 1, 2 }) {
        SCOPED_TRACE(status);
        QFile::remove(record());
        installViewer(status);
        controller().openInPreview();
        waitForOpeners();
        EXPECT_TRUE(takeAlerts().isEmpty());
        const QString shown = QString::fromUtf8(fileBytes(record()));
        ASSERT_FALSE(shown.isEmpty());
        // Our own private folder in the temporary folder, holding nothing but our pictures.
        const QFileInfo folder(QFileInfo(shown).absolutePath());
        EXPECT_EQ(folder.absolutePath(), QDir(temporary()).absolutePath());
        EXPECT_EQ(folder.permissions() & 0x7077,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QFileInfo &entry :
             QDir(folder.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            EXPECT_TRUE(entry.fileName().endsWith(QStringLiteral(".png"))) << entry.fileName().toStdString();
        const Result<QImage> read = PictureIO::readFile(shown);
        ASSERT_TRUE(read.ok()) << read.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(read.value()), viewer().image()));
    }

    // No program for PNG at all: xdg-open says so, and so does the window.
    QFile::remove(m_dir.filePath(QStringLiteral("config/mimeapps.list")));
    QFile::remove(m_dir.filePath(QStringLiteral("data/applications/fake-viewer.desktop")));
    QFile::remove(record());
    controller().openInPreview();
    waitForOpeners();
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("There is no program to show the picture."));
    EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(HandOffViewerTest, ALinkPlantedAsOurFolderIsNeitherFollowedNorCleaned)
{
    launch();
    // Someone else's folder, reached through a link put where our private folder goes.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString old = QDir(elsewhere).filePath(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    const QString ours = QDir(temporary()).filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    ASSERT_TRUE(QFile::link(elsewhere, ours));

    int opened = 0;
    controller().output().setFileOpener([&opened](const QString &) { return ++opened > 0; });
    controller().openInPreview();
    auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("The picture could not be handed to the viewer."));
    EXPECT_TRUE(alerts[0].informative.contains(ours)) << alerts[0].informative.toStdString();
    EXPECT_EQ(opened, 0);
    std::unique_ptr<QMimeData> dragged(controller().output().dragData());
    EXPECT_FALSE(dragged);
    EXPECT_EQ(takeAlerts().size(), 1);
    // Nothing was written there, and start-up cleaning leaves it alone.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList { QFileInfo(old).fileName() });
    EXPECT_EQ(removeOldHandOffFilesOfOurs(temporary()), 0);
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_TRUE(QFileInfo(ours).isSymLink());
}

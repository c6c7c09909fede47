#include "ApplicationMain.h"

#include "MainInterface.h"

#include "platform/SettingsStore.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>

namespace lustrava {

namespace {

const QString applicationId = QStringLiteral("org.lustrava.Lustrava");

} // namespace

int ApplicationMain(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lustrava"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lustrava"));
    QApplication::setApplicationVersion(QStringLiteral(LUSTRAVA_VERSION));
    QGuiApplication::setDesktopFileName(applicationId);
    initialiseResources();
    QApplication::setWindowIcon(
        QIcon::fromTheme(applicationId, QIcon(QStringLiteral(":/lustrava/%1.svg").arg(applicationId))));

    MainInterface interface = loadMainInterface(SettingsStore::defaultFilePath());
    // Laid out before launching finishes, so the first preview is made for the viewer's real size
    // and the window never shows an empty viewer.
    interface.window->layout()->activate();
    interface.controller->applicationWillFinishLaunching();
    interface.window->show();
    return application.exec();
}

} // namespace lustrava

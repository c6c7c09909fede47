#include "ApplicationMain.h"

#include "CommandLine.h"
#include "MainInterface.h"

#include "output/HandOff.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QScreen>

#include <cstdio>

namespace lustrava {

namespace {

const QString applicationId = QStringLiteral("org.lustrava.Lustrava");

} // namespace

void launchWindow(MainInterface &interface, const QStringList &files)
{
    // Laid out before launching finishes, so the window never shows an empty viewer; the preview is
    // made again for the viewer's real size when the window is shown.
    if (const QScreen *screen = interface.window->screen())
        interface.window->fitIntoScreen(screen->availableGeometry());
    interface.window->layout()->activate();
    interface.controller->applicationWillFinishLaunching();
    interface.controller->openFiles(files);
    interface.window->show();
}

int ApplicationMain(int argc, char **argv)
{
    // Help and the version need no window, nor a display.
    if (asksOnlyForText(argc, argv)) {
        const CommandLine line = parseCommandLine(commandLineArguments(argc, argv));
        std::fputs(qPrintable(line.help ? commandLineHelp() : versionText()), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    // What is left once the toolkit has taken its own options (it takes them out of argv).
    const CommandLine line = parseCommandLine(commandLineArguments(argc, argv));
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "%s\nTry \u201Clustrava --help\u201D.\n", qPrintable(line.error));
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("lustrava"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lustrava"));
    QApplication::setApplicationVersion(QStringLiteral(LUSTRAVA_VERSION));
    QGuiApplication::setDesktopFileName(applicationId);
    initialiseResources();
    QApplication::setWindowIcon(
        QIcon::fromTheme(applicationId, QIcon(QStringLiteral(":/lustrava/%1.svg").arg(applicationId))));

    // Hand-off files are the viewer's to show, for a while; only our own folder is cleaned.
    removeOldHandOffFilesOfOurs();

    MainInterface interface = loadMainInterface(SettingsStore::defaultFilePath());
    launchWindow(interface, line.files);
    return application.exec();
}

} // namespace lustrava

// The application exactly as it starts, its main window saved as a PNG once it is laid out and its
// first preview shown. Taken in the offscreen platform, so it needs no display and looks the same on
// every machine with the same fonts. LUSTRAVA_SCREENSHOT names the file, LUSTRAVA_SCREENSHOT_SIZE the
// window's size ("1000x640").
#include "app/ApplicationMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

void saveMainWindow()
{
    QMainWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(widget); main && main->isVisible())
            window = main;
    if (!window) {
        std::fprintf(stderr, "lustrava_screenshot: the application showed no main window\n");
        QCoreApplication::exit(1);
        return;
    }
    const QStringList size = qEnvironmentVariable("LUSTRAVA_SCREENSHOT_SIZE", "1000x640").split('x');
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    // The resize refits the preview; let it settle before the picture is taken.
    QTimer::singleShot(500, window, [window] {
        const QString path = qEnvironmentVariable("LUSTRAVA_SCREENSHOT", "screenshot.png");
        const bool saved = window->grab().save(path, "PNG", 0);
        if (!saved)
            std::fprintf(stderr, "lustrava_screenshot: cannot write %s\n", qPrintable(path));
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

void takeScreenshotOnceStarted()
{
    QTimer::singleShot(500, qApp, saveMainWindow);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(takeScreenshotOnceStarted)

int main(int argc, char **argv)
{
    return lustrava::ApplicationMain(argc, argv);
}

/*
 * Hides a window and then quits the application if no other ordinary window is left visible; the
 * hiding has to come first, because a window still visible would itself keep the application
 * running.
 */
#include "WindowHiding.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace lustrava {

bool anyWindowShown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        const Qt::WindowType type = window->type();
        if (window->isVisible() && type != Qt::ToolTip && type != Qt::Popup && type != Qt::Desktop)
            return true;
    }
    return false;
}

void orderOut(QWidget *window, const std::function<void()> &quit)
{
    if (!window)
        return;
    window->hide();
    // Hiding, unlike closing, does not end the application by itself.
    if (!QGuiApplication::quitOnLastWindowClosed() || anyWindowShown())
        return;
    // A supplied quit replaces the application's own quit altogether.
    if (quit)
        quit();
    else
        QCoreApplication::quit();
}

} // namespace lustrava

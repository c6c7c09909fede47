#pragma once

#include <QDialog>

class QMainWindow;
class QTextBrowser;
class QWidget;

namespace lustrava {

// The help that comes with the application, in a window of its own beside the main window (F1, or
// Help ▸ Lustrava Help): what the controls do, the keys and shortcuts (read from the window's own
// actions, so they never differ from what the keys do), where the settings are kept, and the
// command-line renderer. Its link to the online help asks for it with onlineHelpRequested. Esc or
// Close hides it; the next request shows the same window again.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    // The shortcuts are those of the window's actions, and of the actions of its widgets (the text
    // view's styling keys); settingsPath is the file the settings are kept in.
    HelpWindow(QMainWindow &window, const QString &settingsPath);

    // The help as HTML.
    static QString helpHtml(const QWidget &window, const QString &settingsPath);

    QTextBrowser *browser() const { return m_browser; }

signals:
    void onlineHelpRequested();

private:
    QTextBrowser *m_browser;
};

// Shows the main window's help window, made the first time.
HelpWindow &showHelpWindow(QMainWindow &window, const QString &settingsPath);

} // namespace lustrava

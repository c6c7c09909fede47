#pragma once

#include <QStringList>

namespace lustrava {

struct MainInterface;

// Start-up of a loaded window: fitted into its screen, the built-in picture, then the files named
// (the command line's, "Open with"'s), and the window shown.
void launchWindow(MainInterface &interface, const QStringList &files);

// The application's main routine: the application object, the main window from its interface file
// with its controller, start-up in order, then the event loop. Returns the loop's exit code.
int ApplicationMain(int argc, char **argv);

} // namespace lustrava

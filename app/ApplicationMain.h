#pragma once

namespace lustrava {

// The application's main routine: the application object, the main window from its interface file
// with its controller, start-up in order, then the event loop. Returns the loop's exit code.
int ApplicationMain(int argc, char **argv);

} // namespace lustrava

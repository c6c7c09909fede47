#pragma once

#include <functional>

class QWidget;

namespace lustrava {

// Whether any window of the application is on screen (tool tips and pop-up menus aside).
bool anyWindowShown();

// Hides the window; it stays in memory. With nothing else on screen the application then quits, as
// it does when its last window closes, unless it was told not to quit then.
void orderOut(QWidget *window, const std::function<void()> &quit = {});

} // namespace lustrava

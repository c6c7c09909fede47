#pragma once

#include "MainWindow.h"
#include "VorlaneDesktopController.h"

#include <memory>

namespace lustrava {

// The objects the main window's interface file makes. The controller goes first on teardown.
struct MainInterface
{
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<VorlaneDesktopController> controller;
};

// Loads the main window from its interface file, creates the controller over the settings store at
// settingsPath (init), connects its outlets and the controls' actions, then runs awakeFromNib.
MainInterface loadMainInterface(const QString &settingsPath);

// The application's compiled-in resources: the built-in picture, the sound and the icon.
void initialiseResources();

} // namespace lustrava

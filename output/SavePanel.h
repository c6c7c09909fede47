#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace lustrava {

// The platform's OK code of a panel.
constexpr int panelOKButton = 1;

// A new save panel, a non-native file dialog (so that save options can add their accessory), owned
// by the window it will be a sheet of.
QFileDialog *savePanel(QWidget *window);

// Shows the panel as a window-modal sheet on the window, in the directory (the panel's default when
// empty) with the file name, and returns at once. When the panel ends, didEnd runs on the main
// thread with the panel and its return code (panelOKButton when a file was chosen); the panel is
// deleted afterwards.
void beginSheetForDirectory(QFileDialog *panel, const QString &directory, const QString &file,
                            QWidget *window, std::function<void(QFileDialog *panel, int returnCode)> didEnd);

// The full path of the file the panel ended with, or empty.
QString chosenFilename(const QFileDialog *panel);

} // namespace lustrava

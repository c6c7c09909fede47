#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace lustrava {

// The platform's alert styles, in its codes.
enum class AlertStyle : unsigned { Warning = 0, Informational = 1, Critical = 2 };

// Beeps and shows a message with one "OK" button. With a parent window the alert is a window-modal
// sheet on it, shown with the default style, and the call returns at once with the box (it deletes
// itself when closed). Without one it runs modally for the whole application with the given style
// and returns null once "OK" was pressed.
QMessageBox *runAlert(const QString &message, const QString &informative, QWidget *parentWindow,
                      AlertStyle style);

} // namespace lustrava

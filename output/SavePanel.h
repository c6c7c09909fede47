#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>

class QWidget;

namespace lustrava {

// The platform's OK code of a panel.
constexpr int panelOKButton = 1;

// The save panel: a non-native file dialog (so that save options can add their accessory) that lets
// them complete the typed name as it is confirmed, before the dialog asks about replacing a file.
class SavePanel : public QFileDialog
{
    Q_OBJECT

public:
    explicit SavePanel(QWidget *parent = nullptr) : QFileDialog(parent) { }
    void setBeforeAccept(std::function<void()> beforeAccept) { m_beforeAccept = std::move(beforeAccept); }
    void accept() override;

private:
    std::function<void()> m_beforeAccept;
};

// A new save panel, owned by the window it will be a sheet of.
SavePanel *savePanel(QWidget *window);

// Shows the panel as a window-modal sheet on the window, in the directory (the panel's default when
// empty) with the file name, and returns at once. When the panel ends, didEnd runs on the main
// thread with the panel and its return code (panelOKButton when a file was chosen); the panel is
// deleted afterwards.
void beginSheetForDirectory(QFileDialog *panel, const QString &directory, const QString &file,
                            QWidget *window, std::function<void(QFileDialog *panel, int returnCode)> didEnd);

// The full path of the file the panel ended with, or empty.
QString chosenFilename(const QFileDialog *panel);

} // namespace lustrava
